#include "net/server_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <string>

#include "net/net_test_support.h"

namespace orv {
namespace {

using namespace std::string_literals;

TEST(ServerListTest, ParsesTheLinesThatCount) {
  struct Case {
    std::string text;
    std::vector<std::string> entries;  // "low-high host1 host2"
  } cases[] = {
      {"10000-49999:r1.example;t1.example\r\n50000-99999 : r2.example ; t2.example \r\n",
       {"10000-49999 r1.example t1.example", "50000-99999 r2.example t2.example"}},
      {"\r\n10000-99999:r.example;t.example\r\n", {}},                      // first line empty
      {"10000-19999:a;b\r\n\r\n20000-29999:c;d\r\n", {"10000-19999 a b"}},  // stops at the empty line
      {"0-99999:a;b\r\nx-5:a;b\r\n1-0:a;b\r\n1-2:;b\r\n1-2:a; \r\n1-2:a\r\n1-2 a;b\r\n3-4:c;d", {"3-4 c d"}},
      {"10000-99999:a;b;c", {"10000-99999 a b;c"}},
      {"10000-99999:a;b\ntunnel", {"10000-99999 a b\ntunnel"}},  // CR LF only ends a line
      // A host is kept in a zero-terminated field: one that a zero byte
      // empties is not given.
      {"1-2:\0;b\r\n3-4:c ;\0d\r\n5-6: e\0x;f\r\n"s, {"5-6 e f"}},
  };
  for (const Case& c : cases) {
    ServerList list;
    list.Parse(c.text);
    std::vector<std::string> got;
    for (const ServerEntry& e : list.Entries()) {
      got.push_back(std::to_string(e.low) + "-" + std::to_string(e.high) + " " + e.host1.Str() + " " + e.host2.Str());
    }
    EXPECT_EQ(got, c.entries) << c.text;
  }
}

TEST(ServerListTest, ReadsAtMost51LinesAndCutsHostsToTheirFields) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += std::to_string(i) + "-" + std::to_string(i) + ":h;t\r\n";
  ServerList list;
  list.Parse(text);
  EXPECT_EQ(list.Entries().size(), 51u);

  list.Parse("1-9:" + std::string(200, 'a') + ";" + std::string(100, 'b'));
  ASSERT_EQ(list.Entries().size(), 1u);
  EXPECT_EQ(list.Entries()[0].host1.Str(), std::string(63, 'a'));
  EXPECT_EQ(list.Entries()[0].host2.Str(), std::string(63, 'b'));

  list.Parse(std::string(70'000, 'x'));
  EXPECT_EQ(list.Text().size(), kServerListTextMax);
}

TEST(ServerListTest, FindServersTakesTheLastMatchingRange) {
  ServerList list;
  list.Parse("10000-59999:a1;a2\r\n50000-99999:b1;b2\r\n70000-70000:c1;c2\r\n");
  struct Case {
    std::uint32_t number;
    const char* host1;
    const char* host2;
  } cases[] = {{10000, "a1", "a2"}, {49999, "a1", "a2"}, {55000, "b1", "b2"}, {70000, "c1", "c2"}, {99999, "b1", "b2"}};
  for (const Case& c : cases) {
    const std::optional<RelayHostPair> pair = list.FindServers(c.number);
    ASSERT_TRUE(pair) << c.number;
    EXPECT_EQ(pair->host1, c.host1);
    EXPECT_EQ(pair->host2, c.host2);
  }
  EXPECT_FALSE(list.FindServers(9999));
  EXPECT_FALSE(list.FindServers(100000));
  EXPECT_FALSE(list.FindServers(0xFFFFFFFFu));
}

TEST(ServerListTest, KeptTextDropsALineCutAt8192) {
  const std::string line = std::string(98, 'x') + "\r\n";  // 100 characters
  std::string long_list;
  while (long_list.size() < 9000) long_list += line;
  const std::string kept = KeptServerListText(long_list);
  EXPECT_EQ(kept.size(), 8100u - 2);  // 81 whole lines, the 82nd is incomplete at 8,192
  EXPECT_EQ(kept, long_list.substr(0, kept.size()));

  EXPECT_EQ(KeptServerListText("short\r\nno break at the end"), "short\r\nno break at the end");
  EXPECT_EQ(KeptServerListText(std::string(9000, 'y')), "");
  // A line break split by the cut still ends its line.
  const std::string split = std::string(8191, 'z') + "\r\nmore";
  EXPECT_EQ(KeptServerListText(split), std::string(8191, 'z'));
}

TEST(ServerListTest, AddressAndValidAnswers) {
  EXPECT_EQ(ServerListAddress("update%1.orvalo.net", 2, 4711), "update2.orvalo.net/servers.php?snr=0&tmp=4711");
  EXPECT_EQ(ServerListAddress("a.b%1.example", 3, 0), "a.b%1.example/servers.php?snr=0&tmp=0");
  EXPECT_EQ(ServerListAddress("127.0.0.1", 1, 100000), "127.0.0.1/servers.php?snr=0&tmp=100000");
  EXPECT_TRUE(IsServerListAnswer("1-2:a;b\r\n\r\nlist of tunnel hosts"));
  EXPECT_FALSE(IsServerListAnswer("1-2:a;b"));
  EXPECT_FALSE(IsServerListAnswer(""));
}

// --- the download race ----------------------------------------------------------

class FixedRandom final : public RandomSource {
 public:
  std::uint32_t Between(std::uint32_t, std::uint32_t high) override { return high; }
};

// Answers per mirror (the first label's digit); a mirror can be held back.
class FakeMirrors final : public HttpGetter {
 public:
  struct Mirror {
    HttpGetResult answer;
    Event release{ResetMode::kManual, true};
  };
  HttpGetResult Get(std::string_view address, std::size_t max_bytes) override {
    EXPECT_EQ(max_bytes, kServerListTextMax);
    Mirror& mirror = mirrors.at(address.at(6) - '0');  // "update<n>.orvalo.net/..."
    mirror.release.Wait();
    ++asked;
    return mirror.answer;
  }
  std::map<int, Mirror> mirrors;
  std::atomic<int> asked{0};
};

struct ServerListDownloadTest : ::testing::Test {
  TransferLog log{std::make_unique<test::NoFileLogHost>(), "Orvalo 2.34"};
  FixedRandom random;
  ManualClock clock;
  FakeMirrors http;
};

TEST_F(ServerListDownloadTest, FirstValidAnswerWins) {
  http.mirrors[1].answer = {true, false, "no list here"};
  http.mirrors[2].answer = {true, false, "20000-29999:late;late\r\n\r\ntunnel"};
  http.mirrors[2].release.Reset();
  http.mirrors[3].answer = {true, false, "10000-99999:r3;t3\r\n\r\ntunnel"};
  ServerList list;
  {
    ServerListDownload download(http, log, random, clock);
    EXPECT_TRUE(LoadServerList(download, list));
    EXPECT_EQ(download.Winner(), 3);
    http.mirrors[2].release.Set();  // the late valid answer changes nothing
  }
  EXPECT_EQ(http.asked, 3);
  ASSERT_EQ(list.Entries().size(), 1u);
  EXPECT_EQ(list.FindServers(12345)->host1, "r3");
  const std::string text = log.MemoryText();
  EXPECT_NE(text.find("Serverlist download from update3.orvalo.net/servers.php?snr=0&tmp=100000"), std::string::npos);
  EXPECT_NE(text.find("Found server list at: 3: 10000-99999:r3;t3"), std::string::npos);
  EXPECT_NE(text.find("Serverlist download failed."), std::string::npos);
}

TEST_F(ServerListDownloadTest, NoValidAnswerWithin60SecondsGivesNoList) {
  for (int mirror = 1; mirror <= 3; ++mirror) {
    http.mirrors[mirror].answer = {true, false, "10000-99999:r;t\r\n\r\ntunnel"};
    http.mirrors[mirror].release.Reset();
  }
  ServerList list;
  ServerListDownload download(http, log, random, clock);
  std::future<bool> loaded = std::async(std::launch::async, [&] { return LoadServerList(download, list); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(kServerListWaitMs - 1);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(loaded.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  clock.Advance(1);
  EXPECT_FALSE(loaded.get());
  EXPECT_NE(log.MemoryText().find("Failed to get a server list."), std::string::npos);
  for (auto& [number, mirror] : http.mirrors) mirror.release.Set();  // the threads end before the download object
}

TEST_F(ServerListDownloadTest, WhenEveryMirrorFailedTheStartDoesNotWaitOutTheMinute) {
  for (int mirror = 1; mirror <= 3; ++mirror) http.mirrors[mirror].answer = {false, false, ""};
  ServerList list;
  ServerListDownload download(http, log, random, clock);
  EXPECT_FALSE(LoadServerList(download, list));  // the clock never moves
  EXPECT_EQ(download.Winner(), 0);
  EXPECT_EQ(http.asked, 3);
  EXPECT_NE(log.MemoryText().find("Failed to get a server list."), std::string::npos);
}

TEST_F(ServerListDownloadTest, AFailedOrEmptyDownloadDoesNotCount) {
  http.mirrors[1].answer = {false, false, "tunnel"};  // not status 200
  http.mirrors[2].answer = {true, false, ""};
  http.mirrors[3].answer = {true, false, "\r\n\r\ntunnel"};  // valid answer, but no usable line
  ServerList list;
  ServerListDownload download(http, log, random, clock);
  EXPECT_FALSE(LoadServerList(download, list));
  EXPECT_EQ(download.Winner(), 3);
}

}  // namespace
}  // namespace orv
