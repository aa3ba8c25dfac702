/*
 * Tests for the update host: the version-text check, the answers ServeUpdateHost gives for the
 * server-list and download targets, and the default server list. A fixture makes a temporary
 * download root holding one program in a version directory, plus a copy outside the root to test
 * escapes.
 */
#include "update_host.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orv {
namespace {

TEST(UpdateHostTest, VersionTextsAreDigitsAndSingleDots) {
  for (const char* good : {"2.34", "2", "10.0.1"}) EXPECT_TRUE(ValidVersionText(good)) << good;
  // Empty texts, leading, trailing or doubled dots, slashes and letters are refused, and so is a
  // 17-digit number.
  for (const char* bad : {"", "..", "../x", ".2", "2.", "2..3", "2/3", "2.34a", "12345678901234567"}) {
    EXPECT_FALSE(ValidVersionText(bad)) << bad;
  }
}

class UpdateHostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name joins the run's random seed and the test's name, so tests do not share
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("orv_update_host_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "root" / "2.40");
    std::ofstream(dir_ / "root" / "2.40" / "orv_k.exe", std::ios::binary) << "MZ program";
    // A file outside the download root, reached only by "..", which the refusal test expects never
    // to be served.
    std::ofstream(dir_ / "orv_k.exe", std::ios::binary) << "MZ outside";
    config_.server_list = "10000-99999:a;b\r\n\r\ntunnel\r\n";
    config_.download_dir = dir_ / "root";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  UpdateHostConfig config_;
};

TEST_F(UpdateHostFiles, ServesTheListAndTheProgramOfAVersion) {
  // The query string does not change the reply; the configured list comes back unchanged.
  const auto list = ServeUpdateHost("/servers.php?snr=0&tmp=4711", config_);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(list->body, config_.server_list);
  const auto program = ServeUpdateHost("/download/2.40/orv_k.exe", config_);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->status, 200);
  // Named for streaming, not read into the reply.
  EXPECT_TRUE(program->body.empty());
  EXPECT_EQ(program->file, config_.download_dir / "2.40" / "orv_k.exe");
  EXPECT_EQ(program->file_size, std::string("MZ program").size());
  // A target the host does not handle returns no reply at all, rather than an error status.
  EXPECT_FALSE(ServeUpdateHost("/req?AAAA:1", config_));
}

TEST_F(UpdateHostFiles, RefusesPathsOutsideTheDownloadDirectory) {
  struct Case {
    const char* target;
    int status;
  };
  // A ".." segment gives 400. A missing version, a missing file or an empty version segment gives
  // 404.
  const Case cases[] = {
      {"/download/../orv_k.exe", 400},   {"/download/../x/orv_k.exe", 400}, {"/download/2.41/orv_k.exe", 404},
      {"/download/2.40/other.exe", 404}, {"/download//orv_k.exe", 404},
  };
  for (const Case& c : cases) {
    const auto reply = ServeUpdateHost(c.target, config_);
    ASSERT_TRUE(reply) << c.target;
    EXPECT_EQ(reply->status, c.status) << c.target;
  }
}

TEST_F(UpdateHostFiles, AFileAboveTheCapIsNotServed) {
  // At a 4-byte cap, the 10-byte program is answered as not found.
  config_.max_file_bytes = 4;
  EXPECT_EQ(ServeUpdateHost("/download/2.40/orv_k.exe", config_)->status, 404);
}

TEST(UpdateHostTest, TheGeneratedListNamesBothHostsAndTheTunnelMarker) {
  const std::string list = DefaultServerList("relay.example", "tunnel.example");
  EXPECT_EQ(list.substr(0, list.find("\r\n")), "10000-99999:relay.example;tunnel.example");
  EXPECT_NE(list.find("tunnel"), std::string::npos);
  // The tunnel marker is present even when both hosts are the same.
  EXPECT_NE(DefaultServerList("1.2.3.4", "1.2.3.4").find("tunnel"), std::string::npos);
}

}  // namespace
}  // namespace orv
