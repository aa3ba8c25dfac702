#include "relay_options.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(RelayOptionsTest, ReadsFlagsWithValues) {
  RelayCommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseRelayCommandLine({"--address", "127.0.0.9", "--direct-port", "0", "--session", "12345:pw",
                                     "--session", "23456", "--idle-timeout", "5", "--no-create",
                                     "--server-value", "k=v", "--required-version", "2.40"},
                                    cl, error))
      << error;
  EXPECT_EQ(cl.options.address, "127.0.0.9");
  EXPECT_EQ(cl.options.direct_port, 0);
  ASSERT_EQ(cl.options.sessions.size(), 2u);
  EXPECT_EQ(cl.options.sessions[0].second, "pw");
  EXPECT_EQ(cl.options.sessions[1].first, 23456u);
  EXPECT_EQ(cl.options.limits.idle_timeout_ms, 5000u);
  EXPECT_FALSE(cl.options.limits.allow_create);
  EXPECT_EQ(cl.options.channel.server_values.at("k"), "v");
  EXPECT_EQ(cl.options.channel.required_version, "2.40");
}

TEST(RelayOptionsTest, RefusesBadValues) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--direct-port", "70000"}, {"--session", "999"}, {"--session", "12345:" + std::string(32, 'p')},
           {"--max-participants", "16"}, {"--board-files", "65"}, {"--unknown", "1"}, {"--http-port"},
           {"--queue-bytes", "12x"}}) {
    RelayCommandLine cl;
    std::string error;
    EXPECT_FALSE(ParseRelayCommandLine(args, cl, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
  RelayCommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseRelayCommandLine({"--help"}, cl, error));
  EXPECT_TRUE(cl.help);
  EXPECT_NE(RelayHelpText().find("--session"), std::string::npos);
}

}  // namespace
}  // namespace orv
