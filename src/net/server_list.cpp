#include "net/server_list.h"

#include "base/text_util.h"

namespace orv {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kMarker = "tunnel";
constexpr std::string_view kMirrorPlaceholder = "%1";
constexpr char kServersPath[] = "/servers.php?snr=0&tmp=";

// A host as its zero-terminated field keeps it: up to a zero byte, trimmed.
std::string_view HostPart(std::string_view part) { return TrimBlanks(part.substr(0, part.find('\0'))); }

// One line "low-high:host1;host2"; false when it does not count.
bool ReadEntry(std::string_view line, ServerEntry& entry) {
  const std::size_t dash = line.find('-');
  if (dash == std::string_view::npos) return false;
  const std::size_t colon = line.find(':', dash + 1);
  if (colon == std::string_view::npos) return false;
  const std::size_t semicolon = line.find(';', colon + 1);
  if (semicolon == std::string_view::npos) return false;
  entry.low = LeadingNumber(TrimBlanks(line.substr(0, dash)));
  entry.high = LeadingNumber(TrimBlanks(line.substr(dash + 1, colon - dash - 1)));
  const std::string_view host1 = HostPart(line.substr(colon + 1, semicolon - colon - 1));
  const std::string_view host2 = HostPart(line.substr(semicolon + 1));
  if (entry.low == 0 || entry.high == 0 || host1.empty() || host2.empty()) return false;
  // The hosts go into the 64-character fields of the relay host names.
  entry.host1.Set(host1);
  entry.host2.Set(host2);
  return true;
}

}  // namespace

void ServerList::Parse(std::string_view text) {
  text = text.substr(0, kServerListTextMax);
  text_ = std::string(text);
  entries_.clear();
  std::size_t at = 0;
  for (std::size_t lines = 0; lines < kServerListMaxLines && at <= text.size(); ++lines) {
    std::size_t end = text.find(kLineBreak, at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.empty()) break;
    ServerEntry entry;
    if (ReadEntry(line, entry)) entries_.push_back(entry);
    at = end + kLineBreak.size();
  }
}

std::optional<RelayHostPair> ServerList::FindServers(std::uint32_t session_number) const {
  std::optional<RelayHostPair> found;
  const std::int64_t number = session_number;
  for (const ServerEntry& entry : entries_) {
    if (entry.low <= number && number <= entry.high) found = RelayHostPair{entry.host1.Str(), entry.host2.Str()};
  }
  return found;
}

bool IsServerListAnswer(std::string_view answer) { return answer.find(kMarker) != std::string_view::npos; }

std::string KeptServerListText(std::string_view answer) {
  if (answer.size() <= kServerListKeptMax) return std::string(answer);
  // One character more, so that a line break split by the cut still counts.
  const std::size_t end = answer.substr(0, kServerListKeptMax + 1).rfind(kLineBreak);
  return end == std::string_view::npos ? std::string() : std::string(answer.substr(0, end));
}

std::string ServerListAddress(std::string_view host_pattern, int mirror, std::uint32_t tmp) {
  const std::size_t dot = host_pattern.find('.');
  const std::string_view first_label = host_pattern.substr(0, dot);
  const std::string_view rest = dot == std::string_view::npos ? std::string_view() : host_pattern.substr(dot);
  return ReplaceAll(first_label, kMirrorPlaceholder, std::to_string(mirror)) + std::string(rest) + kServersPath +
         std::to_string(tmp);
}

// --- the download race -------------------------------------------------------------

ServerListDownload::ServerListDownload(HttpGetter& http, TransferLog& log, RandomSource& random, Clock& clock,
                                       std::string host_pattern)
    : http_(http), log_(log), random_(random), clock_(clock), host_pattern_(std::move(host_pattern)) {}

ServerListDownload::~ServerListDownload() {
  start_.Set();
  for (std::thread& thread : threads_) thread.join();
}

std::string ServerListDownload::Run() {
  log_.Line("Trying to find a server list ...");
  for (int mirror = 1; mirror <= kServerListMirrors; ++mirror) {
    threads_.emplace_back(&ServerListDownload::Download, this, mirror);
  }
  start_.Set();
  const bool ended = clock_.WaitFor(done_, kServerListWaitMs);
  std::lock_guard<std::mutex> hold(lock_);
  if (!ended || winner_ == 0) {
    log_.Line("Failed to get a server list.");
    return {};
  }
  log_.Line("Found server list at: " + std::to_string(winner_) + ": " + text_);
  return text_;
}

int ServerListDownload::Winner() const {
  std::lock_guard<std::mutex> hold(lock_);
  return winner_;
}

void ServerListDownload::Download(int mirror) {
  start_.Wait();
  const std::string address = ServerListAddress(host_pattern_, mirror, random_.Between(0, kServerListTmpMax));
  log_.Line("Serverlist download from " + address);
  const HttpGetResult answer = http_.Get(address, kServerListTextMax);
  log_.Line("sList: " + answer.body);
  if (!answer.ok || !IsServerListAnswer(answer.body)) {
    log_.Line("Serverlist download failed.");
    // Once every mirror has failed no answer can come: the start need not
    // wait out the minute.
    std::lock_guard<std::mutex> hold(lock_);
    if (++failed_ == kServerListMirrors) done_.Set();
    return;
  }
  log_.Line("Serverlist download Succeeded.");
  std::lock_guard<std::mutex> hold(lock_);
  if (winner_ != 0) return;
  winner_ = mirror;
  text_ = KeptServerListText(answer.body);
  done_.Set();
}

bool LoadServerList(ServerListDownload& download, ServerList& list) {
  list.Parse(download.Run());
  return !list.Entries().empty();
}

}  // namespace orv
