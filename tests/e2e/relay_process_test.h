#pragma once
// A test that runs a real orv-relay process on loopback with ports of its
// own choosing, and a scratch folder for what the participants write.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "child_process.h"

namespace orv {

inline Bytes ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RelayProcessTest : public ::testing::Test {
 protected:
  // `scratch` (with the test's name) names the test's folder under the test temporary directory;
  // `relay_flags` go to the relay after its address and ports.
  explicit RelayProcessTest(std::string scratch, std::vector<std::string> relay_flags = {})
      : scratch_(std::move(scratch)), relay_flags_(std::move(relay_flags)) {}

  // The folder is the test's own: ctest runs the tests of one fixture side
  // by side, and one's clean-up must not empty another's files.
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) / (scratch_ + "_" + test->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::string error;
    std::vector<std::string> args = {"--address", "127.0.0.1", "--direct-port", "0", "--http-port", "0"};
    args.insert(args.end(), relay_flags_.begin(), relay_flags_.end());
    ASSERT_TRUE(relay_.Start(ORV_RELAY_PATH, args, error)) << error;
    const std::optional<std::string> line = relay_.Output().WaitForLine("direct port ", kRelayStartMs);
    ASSERT_TRUE(line);
    port_ = std::stoi(line->substr(line->find("direct port ") + 12));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Png(const std::string& name) const { return (dir_ / (name + ".png")).string(); }

  static constexpr std::int64_t kRelayStartMs = 20'000;
  const std::string scratch_;
  const std::vector<std::string> relay_flags_;
  std::filesystem::path dir_;
  ChildProcess relay_;
  int port_ = 0;
};

}  // namespace orv
