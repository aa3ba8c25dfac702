#include "net/transfer_log.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/program_version.h"

namespace orv {
namespace {

constexpr char kLineBreak[] = "\r\n";
constexpr char kProcessHeading[] = "\r\n\r\nPROCESS INFO\r\n============";
constexpr std::size_t kMaskedRequestBytes = 256;
constexpr std::size_t kAnswerHeaderSize = 72;

struct MaskRange {
  std::size_t from = 0;
  std::size_t to = 0;  // one past the last masked byte
};
using MaskRanges = std::array<MaskRange, 3>;

// Where a request carries something that must not reach the log. Every
// request with a header has the participant's token (the second session
// number) at 8..11; the join and creation requests carry the machine's
// address there instead, their password at 12..43 and the public key of the
// key exchange at 76..91 (with it and the answer the session key could be
// recovered); the set-password request has its password at 16..47. A coded
// request (negative code) keeps its header in the clear and carries
// ciphertext behind it.
MaskRanges SecretRanges(ByteView request) {
  if (request.size() < 2) return {};
  const auto code = static_cast<std::int16_t>(LoadLe16(request.data()));
  const MaskRange token{8, 12};
  if (code == 1 || code == 2) return {token, MaskRange{12, 44}, MaskRange{76, 92}};
  if (code == 15) return {token, MaskRange{16, 48}, MaskRange{}};
  return {token, MaskRange{}, MaskRange{}};
}

bool Masked(const MaskRanges& masks, std::size_t at) {
  return std::any_of(masks.begin(), masks.end(), [at](const MaskRange& m) { return at >= m.from && at < m.to; });
}

void AppendHex(std::string& out, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

std::string HexText(ByteView bytes, std::size_t limit, const MaskRanges& masks) {
  std::string text;
  const std::size_t shown = bytes.size() < limit ? bytes.size() : limit;
  text.reserve(shown * 3 + 4);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ' ';
    if (Masked(masks, i)) {
      text += "**";
    } else {
      AppendHex(text, bytes[i]);
    }
  }
  if (shown < bytes.size()) text += " ...";
  return text;
}

std::string AtLeastTwoDigits(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02u", static_cast<unsigned>(value));
  return text;
}

}  // namespace

TransferLog::TransferLog(std::unique_ptr<TransferLogHost> host, std::string title)
    : host_(std::move(host)), title_(std::move(title)) {}

void TransferLog::Line(std::string_view text) {
  std::lock_guard<std::mutex> hold(lock_);
  // A file that cannot be opened leaves the line (and later ones) in memory.
  if (file_mode_ && !file_open_ && !OpenFileLocked()) file_mode_ = false;
  if (!file_mode_) {
    AppendMemoryLocked(host_->Time() + " " + std::string(text) + kLineBreak);
    return;
  }
  WriteFileLineLocked(text);
  file_bytes_ += text.size();
  if (file_bytes_ > kFileModeLimit) file_mode_ = false;
}

void TransferLog::Dump() {
  std::lock_guard<std::mutex> hold(lock_);
  if (file_open_ || !OpenFileLocked()) return;
  file_mode_ = true;
  if (!memory_.empty()) host_->WriteFile(memory_);
}

void TransferLog::StartFileMode() {
  std::lock_guard<std::mutex> hold(lock_);
  file_mode_ = true;
}

bool TransferLog::FileMode() const {
  std::lock_guard<std::mutex> hold(lock_);
  return file_mode_;
}

std::string TransferLog::MemoryText() const {
  std::lock_guard<std::mutex> hold(lock_);
  return memory_;
}

bool TransferLog::OpenFileLocked() {
  if (!host_->OpenFile()) return false;
  file_open_ = true;
  host_->WriteFile(std::string("transfer log started for version ") + kProgramVersion + kLineBreak);
  WriteFileLineLocked(kProcessHeading);
  for (const std::string& line : host_->ProcessLines()) WriteFileLineLocked(line);
  file_bytes_ = 0;
  return true;
}

void TransferLog::WriteFileLineLocked(std::string_view text) {
  std::string line = host_->Date() + " " + host_->Time() + "@" + std::to_string(host_->ThreadId()) + ": ";
  line.append(text);
  line += kLineBreak;
  host_->WriteFile(line);
}

void TransferLog::AppendMemoryLocked(const std::string& line) {
  if (memory_.empty()) {
    memory_ = "Transfer.LOG file for " + title_ + " created on " + host_->Date() + kLineBreak + kLineBreak +
              "Start time: " + host_->Time() + " - start timer: " + std::to_string(host_->SecondsSinceMidnight()) +
              kLineBreak;
  }
  // Kept up to the limit and no further: the rest of a long line is cut.
  if (memory_.size() >= kMemoryLimit) return;
  memory_.append(line, 0, kMemoryLimit - memory_.size());
}

std::string LoggableRequest(ByteView request) {
  return std::to_string(request.size()) + " bytes: " + HexText(request, kMaskedRequestBytes, SecretRanges(request));
}

std::string LoggableAnswer(ByteView chunk, std::size_t offset) {
  const std::size_t header = offset >= kAnswerHeaderSize ? 0 : std::min(chunk.size(), kAnswerHeaderSize - offset);
  std::string text = HexText(chunk.first(header), kAnswerHeaderSize, {});
  if (header < chunk.size()) {
    if (!text.empty()) text += ' ';
    text += "(" + std::to_string(chunk.size() - header) + " data bytes not shown)";
  }
  return text;
}

std::string LoggableBytes(ByteView bytes, std::size_t limit) { return HexText(bytes, limit, {}); }

std::string ModuleVersionText(std::uint32_t most, std::uint32_t least) {
  std::string text = std::to_string(most >> 16);
  text += '.';
  text += AtLeastTwoDigits(most & 0xFFFF);
  if (least != 0) {
    text += '.';
    text += AtLeastTwoDigits(least >> 16);
    text += '.';
    text += std::to_string(least & 0xFFFF);
  }
  return text;
}

}  // namespace orv
