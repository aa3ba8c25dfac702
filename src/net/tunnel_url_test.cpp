/*
 * Checks the tunnel texts against fixed inputs: a scripted random source pins the URL numbers,
 * requests built with the wire helpers show what the loggable form leaves out, and tables of cases
 * pin the credential split, the credential join and the header masking. Expected loggable forms
 * are compared with LoggableRequest's own output rather than with a fixed rendering.
 */
#include "net/tunnel_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"
#include "net/transfer_log.h"
#include "wire/session_requests.h"

namespace orv {
namespace {

// Hands out the given numbers in turn and records the ranges asked for.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<std::uint32_t> numbers) : numbers_(std::move(numbers)) {}
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) override {
    low_ = low;
    high_ = high;
    // Numbers are handed out in a cycle; only the range of the latest call is kept, which is what
    // the tests check.
    return numbers_.at(next_++ % numbers_.size());
  }
  std::uint32_t low_ = 0, high_ = 0;

 private:
  std::vector<std::uint32_t> numbers_;
  std::size_t next_ = 0;
};

// A join request carries a password, the case in which the loggable form must differ from the URL.
Bytes JoinWithPassword(const std::string& password) {
  JoinRequest join;
  join.session_number = 23456;
  join.password = password;
  join.alias = "alias";
  return BuildJoinRequest(join);
}

TEST(TunnelUrlTest, CarriesTheRequestInBase64AndANumberFromTheRange) {
  ScriptedRandom random({123456, 654321});
  const Bytes request = BuildHeaderRequest(SessionOp::kReadFrames, {23456, 7, 3});
  const TunnelUrl first = MakeTunnelUrl(request, random);
  EXPECT_EQ(first.url, "/req?" + Base64Encode(request) + ":123456");
  EXPECT_EQ(random.low_, 100000u);
  EXPECT_EQ(random.high_, 999999u);
  // Same request, new number: no cache can answer the second.
  EXPECT_EQ(MakeTunnelUrl(request, random).url, "/req?" + Base64Encode(request) + ":654321");
  // Even a read request carries the participant's token: the log gets the
  // masked rendering, never the base64.
  EXPECT_EQ(first.loggable.find(Base64Encode(request)), std::string::npos);
  // The loggable form is exactly the rendering in angle brackets between the prefix and the same
  // number as the URL.
  EXPECT_EQ(first.loggable, "/req?<" + LoggableRequest(request) + ">:123456");
  // This byte run must appear neither in the rendering nor anywhere else in the loggable form.
  EXPECT_EQ(first.loggable.find("07 00 00 00"), std::string::npos);
}

TEST(TunnelUrlTest, LoggableFormHidesAJoinPassword) {
  ScriptedRandom random({100000});
  const Bytes join = JoinWithPassword("TopSecret");
  const TunnelUrl url = MakeTunnelUrl(join, random);
  // Offset 5 skips "/req?"; the base64 runs up to the first colon, a character base64 never uses,
  // so decoding that span must give back the join bytes.
  EXPECT_EQ(Base64Decode(url.url.substr(5, url.url.find(':') - 5)), join);
  EXPECT_NE(url.loggable, url.url);
  EXPECT_EQ(url.loggable.find(Base64Encode(join)), std::string::npos);
  // ":100000" has seven characters, so finding it at size - 7 means the loggable form ends with
  // the number.
  EXPECT_EQ(url.loggable.rfind(":100000"), url.loggable.size() - 7);
  // Not even the password's hex: the log's request rendering masks it.
  EXPECT_EQ(url.loggable.find("54 6F 70"), std::string::npos);  // "Top"
}

TEST(TunnelUrlTest, SeededRandomRepeatsForASeedAndStaysInRange) {
  // Two engines with the same seed must give the same 100 numbers, each inside the tunnel range.
  SeededRandom a(42), b(42);
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t n = a.Between(kTunnelNumberLow, kTunnelNumberHigh);
    EXPECT_EQ(n, b.Between(kTunnelNumberLow, kTunnelNumberHigh));
    EXPECT_GE(n, kTunnelNumberLow);
    EXPECT_LE(n, kTunnelNumberHigh);
  }
}

TEST(CredentialsTest, SplitAtTheFirstColon) {
  struct Case {
    std::string text, user, password;
  } cases[] = {
      {"user:pass", "user", "pass"},
      {"user", "user", ""},
      {"u:p:q", "u", "p:q"},
      {":p", "", "p"},
      {"", "", ""},
      {std::string(200, 'u') + ":" + std::string(300, 'p'), std::string(127, 'u'), std::string(255, 'p')},
  };
  for (const Case& c : cases) {
    // The cases cover a later colon staying in the password, an empty user before the colon, empty
    // input, and both halves cut to their maximum lengths.
    const ProxyLogin login = SplitCredentials(c.text);
    EXPECT_EQ(login.user, c.user) << c.text;
    EXPECT_EQ(login.password, c.password) << c.text;
  }
}

TEST(CredentialsTest, ColonsLeaveBothHalvesSoTheSplitFindsTheRightOne) {
  struct Case {
    std::string user, password, text;
  } cases[] = {
      {"user", "pass", "user:pass"},
      {"do:main\\user", "pa:ss:", "domain\\user:pass"},
      {"", "", ":"},
      {std::string(300, 'u'), std::string(300, 'p'), std::string(127, 'u') + ":" + std::string(255, 'p')},
  };
  for (const Case& c : cases) {
    const std::string text = CredentialsText(c.user, c.password);
    EXPECT_EQ(text, c.text) << c.user;
    EXPECT_LT(text.size(), kCredentialsTextMax);
  }
}

TEST(LoggableHeadersTest, MasksCredentialHeadersAndTheSecretUrl) {
  const TunnelUrl url{"/req?SECRETB64:123456", "/req?<masked>:123456"};
  struct Case {
    std::string raw, shown;
  } cases[] = {
      {"POST /req?SECRETB64:123456 HTTP/1.1\r\nHost: relay\r\n\r\n",
       "POST /req?<masked>:123456 HTTP/1.1\r\nHost: relay\r\n\r\n"},
      {"Proxy-Authorization: Basic dXNlcjpwYXNz\r\nAccept: */*\r\n",
       "Proxy-Authorization: ********\r\nAccept: */*\r\n"},
      {"authorization:Basic dXNlcjpwYXNz", "authorization: ********"},
      {"X-Authorization-Note: kept\r\n", "X-Authorization-Note: kept\r\n"},
      {"", ""},
  };
  // The cases cover the URL in the request line, a masked header among kept ones, a lower-case
  // name with no space after its colon, a longer name that only contains a secret one, and empty
  // input.
  for (const Case& c : cases) EXPECT_EQ(LoggableHeaders(c.raw, url), c.shown) << c.raw;
}

}  // namespace
}  // namespace orv
