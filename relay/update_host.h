#pragma once
// The update host: the server list at "/servers.php" and the program files
// at "/download/<version>/orv_k.exe", served from a configured directory.
// A program file is not read here: the reply names it and the HTTP front
// end streams it from disk piece by piece. Stateless apart from its
// configuration; callable from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct UpdateHostConfig {
  std::string server_list;                 // served as it is
  std::filesystem::path download_dir;      // empty: no downloads
  std::size_t max_file_bytes = 64u << 20;  // a larger file is not served
};

struct HttpReply {
  int status = 404;
  std::string content_type = "text/plain";
  std::string body;
  std::filesystem::path file;  // when set: send this file (of file_size bytes) instead of the body
  std::uint64_t file_size = 0;
};

// The reply for a GET of `target`, or nothing when the path is not one of
// the update host's.
[[nodiscard]] std::optional<HttpReply> ServeUpdateHost(std::string_view target, const UpdateHostConfig& config);

// A version text as the download path takes it: digits and single dots,
// starting and ending with a digit, at most 16 characters. So no text can
// name a directory outside the download directory.
[[nodiscard]] bool ValidVersionText(std::string_view version);

// The list a relay serves when none is configured: every session number on
// the given relay hosts, and a closing marker line after the list's end
// (clients take a list only when it contains "tunnel").
std::string DefaultServerList(std::string_view relay_host, std::string_view tunnel_host);

}  // namespace orv
