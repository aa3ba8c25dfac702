/*
 * Tests for ParseRelayCommandLine and RelayHelpText: each test feeds a list of arguments without
 * the program name, then checks the fields filled into RelayCommandLine, the error text or the
 * help flag. Parsing is expected to fail as a whole on the first bad argument, leaving a non-empty
 * error, and `--help` is expected to succeed while only marking help. The help text is checked to
 * list every flag that tuning depends on.
 */
#include "relay_options.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// A repeated `--session` appends one entry per flag; "12345:pw" splits into number and password,
// while "23456" has no password part, and `--no-create` takes no value.
TEST(RelayOptionsTest, ReadsFlagsWithValues) {
  RelayCommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseRelayCommandLine(
      {"--address", "127.0.0.9", "--direct-port", "0", "--session", "12345:pw", "--session", "23456", "--idle-timeout",
       "5", "--no-create", "--server-value", "k=v", "--required-version", "2.40"},
      cl, error))
      << error;
  EXPECT_EQ(cl.options.address, "127.0.0.9");
  EXPECT_EQ(cl.options.direct_port, 0);
  ASSERT_EQ(cl.options.sessions.size(), 2u);
  EXPECT_EQ(cl.options.sessions[0].second, "pw");
  EXPECT_EQ(cl.options.sessions[1].first, 23456u);
  // The idle time-out is given in seconds and stored in milliseconds: 5 becomes 5000.
  EXPECT_EQ(cl.options.limits.idle_timeout_ms, 5000u);
  EXPECT_FALSE(cl.options.limits.allow_create);
  EXPECT_EQ(cl.options.channel.server_values.at("k"), "v");
  EXPECT_EQ(cl.options.channel.required_version, "2.40");
}

TEST(RelayOptionsTest, ReadsTheBudgetAndThePerAddressLimits) {
  RelayCommandLine cl;
  std::string error;
  ASSERT_TRUE(
      ParseRelayCommandLine({"--memory-budget", "67108864", "--sessions-per-address", "3", "--participants-per-address",
                             "9", "--connections-per-address", "40", "--write-timeout-ms", "5000"},
                            cl, error))
      << error;
  EXPECT_EQ(cl.options.limits.memory_budget, 67108864u);
  EXPECT_EQ(cl.options.limits.sessions_per_address, 3u);
  EXPECT_EQ(cl.options.limits.participants_per_address, 9u);
  EXPECT_EQ(cl.options.net.max_connections_per_address, 40u);
  EXPECT_EQ(cl.options.net.write_timeout_ms, 5000u);
  // A flag the parser accepts but the help omits fails here, so each new limit flag must also be
  // added to the help text.
  for (const char* flag : {"--memory-budget", "--sessions-per-address", "--participants-per-address",
                           "--connections-per-address", "--write-timeout-ms", "--free-failed-joins",
                           "--lockout-failed-joins", "--session-lockout-failed-joins", "--lockout-minutes"}) {
    EXPECT_NE(RelayHelpText().find(flag), std::string::npos) << flag;
  }
}

TEST(RelayOptionsTest, ReadsTheJoinThrottle) {
  RelayCommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseRelayCommandLine({"--free-failed-joins", "0", "--lockout-failed-joins", "3",
                                     "--session-lockout-failed-joins", "7", "--lockout-minutes", "2"},
                                    cl, error))
      << error;
  // Zero free failures is accepted, while zero for `--lockout-failed-joins` is refused in
  // RefusesBadValues.
  EXPECT_EQ(cl.options.limits.address_throttle.free_failures, 0u);
  EXPECT_EQ(cl.options.limits.address_throttle.lockout_failures, 3u);
  EXPECT_EQ(cl.options.limits.session_throttle.lockout_failures, 7u);
  // One `--lockout-minutes` sets both throttles, converted to milliseconds: 2 minutes gives 2 × 60
  // × 1000 = 120000.
  EXPECT_EQ(cl.options.limits.address_throttle.lockout_ms, 120000);
  EXPECT_EQ(cl.options.limits.session_throttle.lockout_ms, 120000);
}

TEST(RelayOptionsTest, RefusesBadValues) {
  // Each list must be refused on its own with an error: a port above 65535, a session the parser
  // refuses, a 32-character password, an unknown flag, a flag missing its value, a number with
  // trailing letters, limits below their floors, and lockout minutes of 0 or 1441.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--direct-port", "70000"},
                                             {"--session", "999"},
                                             {"--session", "12345:" + std::string(32, 'p')},
                                             {"--max-participants", "16"},
                                             {"--board-files", "65"},
                                             {"--unknown", "1"},
                                             {"--http-port"},
                                             {"--queue-bytes", "12x"},
                                             {"--memory-budget", "1000"},
                                             {"--sessions-per-address", "0"},
                                             {"--connections-per-address", "2"},
                                             {"--write-timeout-ms", "10"},
                                             {"--lockout-failed-joins", "0"},
                                             {"--lockout-minutes", "0"},
                                             {"--lockout-minutes", "1441"}}) {
    RelayCommandLine cl;
    std::string error;
    EXPECT_FALSE(ParseRelayCommandLine(args, cl, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
  RelayCommandLine cl;
  std::string error;
  // `--help` is a success, not an error, so the caller must check `help` before using the options.
  ASSERT_TRUE(ParseRelayCommandLine({"--help"}, cl, error));
  EXPECT_TRUE(cl.help);
  EXPECT_NE(RelayHelpText().find("--session"), std::string::npos);
}

}  // namespace
}  // namespace orv
