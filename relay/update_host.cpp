/*
 * Answers GET targets for the update host. The query part is dropped first. The server-list path
 * gets the configured list as plain text. A download path is split into a version text and the
 * program name, and ServeProgram checks the version, looks for the file under the download
 * directory and returns a reply that names the file instead of carrying its bytes. Any other path
 * yields nothing, so the caller can hand the target to other handlers.
 */
#include "update_host.h"

#include <system_error>

namespace orv {
namespace {

constexpr std::string_view kServersPath = "/servers.php";
constexpr std::string_view kDownloadPrefix = "/download/";
constexpr std::string_view kProgramName = "/orv_k.exe";

// The file field stays empty, so the front end sends the body.
HttpReply Reply(int status, std::string_view type, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.content_type = std::string(type);
  reply.body = std::move(body);
  return reply;
}

HttpReply Status(int status, std::string_view text) { return Reply(status, "text/plain", std::string(text)); }

HttpReply ServeProgram(std::string_view version, const UpdateHostConfig& config) {
  if (!ValidVersionText(version)) return Status(400, "bad version\n");
  if (config.download_dir.empty()) return Status(404, "no downloads here\n");
  // The version has already passed ValidVersionText, so it holds only digits and single dots and
  // cannot reach above download_dir with "..".
  const std::filesystem::path path = config.download_dir / std::string(version) / "orv_k.exe";
  std::error_code error;
  // With an error_code the check returns false instead of throwing, so a missing directory and a
  // missing file both get this 404.
  if (!std::filesystem::is_regular_file(path, error)) return Status(404, "no such version\n");
  const auto size = std::filesystem::file_size(path, error);
  // A file over the limit gets the same answer as a missing one.
  if (error || size > config.max_file_bytes) return Status(404, "no such version\n");
  HttpReply reply = Reply(200, "application/octet-stream", {});
  reply.file = path;
  reply.file_size = size;
  return reply;
}

}  // namespace

// Keeps the previous character, starting as '.', so a dot right after another dot (or at the
// start) fails: "1.2.3" passes, "1..2" fails at its second dot, "1a" fails at 'a'.
bool ValidVersionText(std::string_view version) {
  if (version.empty() || version.size() > 16) return false;
  if (version.front() == '.' || version.back() == '.') return false;
  char last = '.';
  for (char c : version) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit && (c != '.' || last == '.')) return false;
    last = c;
  }
  return true;
}

std::optional<HttpReply> ServeUpdateHost(std::string_view target, const UpdateHostConfig& config) {
  // find gives npos when there is no '?', and substr then keeps the whole target.
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == kServersPath) return Reply(200, "text/plain", config.server_list);
  if (path.substr(0, kDownloadPrefix.size()) != kDownloadPrefix) return std::nullopt;
  const std::string_view rest = path.substr(kDownloadPrefix.size());
  // kProgramName includes its slash, and the rest must be longer than it so at least one character
  // of version stays: "/download/1.2/orv_k.exe" leaves "1.2", while "/download//orv_k.exe" gets
  // 404.
  if (rest.size() <= kProgramName.size() || rest.substr(rest.size() - kProgramName.size()) != kProgramName) {
    return Status(404, "not found\n");
  }
  return ServeProgram(rest.substr(0, rest.size() - kProgramName.size()), config);
}

// The list line is followed by an empty line and a closing line containing "tunnel".
std::string DefaultServerList(std::string_view relay_host, std::string_view tunnel_host) {
  return "10000-99999:" + std::string(relay_host) + ";" + std::string(tunnel_host) +
         "\r\n\r\norv-relay list, tunnel hosts above\r\n";
}

}  // namespace orv
