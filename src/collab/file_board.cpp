/*
 * Handles file board names, listings and transfers. Free functions parse the "name:size;" listing,
 * turn a local path into a board name that is fitted and free on the board, format entries for
 * display and check each download answer. FileBoardClient runs at most one upload or download at a
 * time on a worker thread. Start claims the mode under lock_, and Work stores the error text, sets
 * the mode back to idle and then calls the ended hook. Callers poll Mode, Progress and TakeError,
 * and Cancel or Stop set cancel_, which the transfer loops check after each piece.
 */
#include "collab/file_board.h"

#include <algorithm>
#include <cmath>

#include "base/text_util.h"
#include "base/trace.h"
#include "transfer/path_rules.h"

namespace orv {
namespace {

constexpr std::string_view kIncomplete = ".incomplete";
// Besides these, SanitisedBoardName also drops control characters and DEL.
constexpr std::string_view kUnfitCharacters = "\\/:;*?\"<>|";
// An extension longer than this is not worth keeping over the base.
constexpr std::size_t kLongestKeptExtension = 16;

bool EndsWithIncomplete(std::string_view name) {
  // The suffix test ignores ASCII case, so "a.INCOMPLETE" also counts.
  return name.size() >= kIncomplete.size() &&
         EqualsIgnoreCaseAscii(name.substr(name.size() - kIncomplete.size()), kIncomplete);
}

std::string LowerAscii(std::string_view text) {
  // Only A to Z are folded. Other bytes, including non-ASCII, compare exactly in UniqueBoardName.
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Splits at the last "." (the extension keeps it; none without a ".").
void SplitExtension(std::string_view name, std::string_view& base, std::string_view& extension) {
  // "archive.tar.gz" gives base "archive.tar" and extension ".gz". ".bashrc" gives an empty base
  // and extension ".bashrc".
  const std::size_t dot = name.rfind('.');
  base = dot == std::string_view::npos ? name : name.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// base + extension within kBoardNameMax: the base gives way first.
std::string Fitted(std::string_view base, std::string_view extension) {
  // A long extension is not protected: the joined name is simply cut to kBoardNameMax. Otherwise
  // only the base is shortened, so the extension survives whole.
  if (extension.size() > kLongestKeptExtension) {
    const std::string whole = std::string(base) + std::string(extension);
    return whole.substr(0, kBoardNameMax);
  }
  const std::size_t room = kBoardNameMax - extension.size();
  return std::string(base.substr(0, std::min(base.size(), room))) + std::string(extension);
}

// Strips trailing dots and spaces.
void TrimEnd(std::string& name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

}  // namespace

// Items are split at ";" and each is "name" or "name:size". Empty items are skipped, and a missing
// size is 0. Example: "a.txt:2048;b.bin.incomplete:10;;" gives two entries, with the second marked
// incomplete. Parsing stops once kMostBoardEntries entries are collected.
std::vector<FileBoardEntry> ParseBoardListing(std::string_view listing) {
  std::vector<FileBoardEntry> entries;
  while (!listing.empty() && entries.size() < kMostBoardEntries) {
    const std::size_t end = listing.find(';');
    const std::string_view item = listing.substr(0, end);
    // Without another ";" the last item is taken and the rest becomes empty, which ends the loop.
    listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
    if (item.empty()) continue;
    const std::size_t colon = item.find(':');
    FileBoardEntry entry;
    std::string_view name = item.substr(0, colon);
    entry.size = colon == std::string_view::npos ? 0 : LeadingNumber(item.substr(colon + 1));
    // Repeated suffixes are all removed, so "x.incomplete.incomplete" becomes "x". A name that is
    // nothing but suffixes is dropped.
    while (EndsWithIncomplete(name)) {
      name.remove_suffix(kIncomplete.size());
      entry.incomplete = true;
    }
    if (name.empty()) continue;
    entry.name = std::string(name);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string SanitisedBoardName(std::string_view path) {
  // Only the last path component is kept, after either kind of slash.
  const std::size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::string name;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || kUnfitCharacters.find(c) != std::string_view::npos) continue;
    name += c;
  }
  TrimEnd(name);
  // Trimming between removals turns "a.incomplete. " into "a" rather than stopping at the dot.
  while (EndsWithIncomplete(name)) {
    name.resize(name.size() - kIncomplete.size());
    TrimEnd(name);
  }
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty()) name = "file";
  // Any name that IsDeviceName accepts gets a leading underscore.
  if (IsDeviceName(name)) name = "_" + name;
  std::string_view base, extension;
  SplitExtension(name, base, extension);
  std::string fitted = Fitted(base, extension);
  // Cutting to length can leave a trailing dot or space, so trimming runs again, and an emptied
  // result falls back to "file".
  TrimEnd(fitted);
  return fitted.empty() ? "file" : fitted;
}

std::string UniqueBoardName(std::string_view name, const std::vector<FileBoardEntry>& entries) {
  // A candidate is taken when any entry matches it with ASCII case ignored.
  const auto taken = [&entries](const std::string& candidate) {
    const std::string lower = LowerAscii(candidate);
    return std::any_of(entries.begin(), entries.end(),
                       [&lower](const FileBoardEntry& e) { return LowerAscii(e.name) == lower; });
  };
  std::string_view base, extension;
  SplitExtension(name, base, extension);
  std::string candidate = Fitted(base, extension);
  // Among entries.size() + 1 numbers one is always free.
  for (std::size_t n = 1; taken(candidate) && n <= entries.size() + 1; ++n) {
    std::string suffix(1, '[');
    suffix += std::to_string(n);
    suffix += ']';
    suffix += extension;
    candidate = Fitted(base, suffix);
  }
  return candidate;
}

std::string BoardEntryText(const FileBoardEntry& entry, std::string_view incomplete_text) {
  // Adding 511 before dividing and then rounding gives 0 KB for an empty file, 1 KB for 1 byte
  // ((1+511)/1024 = 0.5 rounds up), and 2 KB for 1536 bytes.
  const auto kilobytes = static_cast<std::int64_t>(std::lround((static_cast<double>(entry.size) + 511.0) / 1024.0));
  std::string text = entry.name + " (" + std::to_string(kilobytes) + "KB) ";
  if (entry.incomplete) text += std::string(incomplete_text);
  return text;
}

// total is in and out. It is 0 before the first piece, the first plausible answer sets it, and
// every later answer must repeat it. The offset plus piece length is summed in 64 bits. Example:
// with total 1000, offset 900 and a 200-byte piece, the answer is refused.
bool PlausibleBoardPiece(const BoardDownloadAnswer& answer, std::int32_t offset, std::int32_t& total) {
  if (!answer.header.success || answer.piece.empty() || answer.piece.size() > kBoardPieceMax) return false;
  if (answer.total <= 0 || static_cast<std::size_t>(answer.total) > kBoardContentMax) return false;
  if (total != 0 && answer.total != total) return false;
  if (offset < 0 || static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(answer.piece.size()) >
                        static_cast<std::int64_t>(answer.total)) {
    return false;
  }
  total = answer.total;
  return true;
}

// --- the client ---------------------------------------------------------------------

FileBoardClient::FileBoardClient(BoardRequests& requests, BoardFiles& files, PayloadCodec& codec, Hooks hooks)
    : requests_(requests), files_(files), codec_(codec), hooks_(std::move(hooks)) {}

// Stop cancels any transfer and waits for the worker, so the thread never outlives the client.
FileBoardClient::~FileBoardClient() { Stop(); }

bool FileBoardClient::Refresh() {
  // On failure the previous entries stay and entries_changed is not called.
  std::string listing, error;
  if (!requests_.BoardList(listing, error)) {
    Trace("file board: listing failed: " + error);
    return false;
  }
  std::vector<FileBoardEntry> entries = ParseBoardListing(listing);
  Trace("file board: " + std::to_string(entries.size()) + " files listed");
  {
    std::lock_guard<std::mutex> hold(lock_);
    entries_ = std::move(entries);
  }
  // The hook runs outside lock_.
  if (hooks_.entries_changed) hooks_.entries_changed();
  return true;
}

std::vector<FileBoardEntry> FileBoardClient::Entries() const {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_;
}

bool FileBoardClient::StartUpload(const std::string& local_path) { return Start(BoardMode::kUpload, {}, local_path); }

bool FileBoardClient::StartDownload(const std::string& board_name, const std::string& local_path) {
  return Start(BoardMode::kDownload, board_name, local_path);
}

bool FileBoardClient::Start(BoardMode mode, const std::string& board_name, const std::string& local_path) {
  // start_lock_ serialises Start and Stop, so only one caller joins or replaces worker_. Under
  // lock_, the mode check turns down a start while a transfer runs.
  std::lock_guard<std::mutex> starting(start_lock_);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (mode_ != BoardMode::kIdle) return false;
    mode_ = mode;
    error_.clear();
  }
  // The previous worker has set the mode idle as its last step.
  if (worker_.joinable()) worker_.join();
  // These are reset before the new thread exists, so a cancel aimed at the previous run does not
  // stop this one.
  progress_ = 0;
  cancel_ = false;
  worker_ = std::thread(&FileBoardClient::Work, this, mode, board_name, local_path);
  return true;
}

void FileBoardClient::Work(BoardMode mode, std::string board_name, std::string local_path) {
  const bool upload = mode == BoardMode::kUpload;
  // Upload and Download return an empty string on success and a message otherwise.
  std::string error = upload ? Upload(local_path) : Download(board_name, local_path);
  Trace(std::string("file board: ") + (upload ? "upload" : "download") +
        (error.empty() ? " done" : " failed: " + error));
  progress_ = 0;
  // ended receives true only for a download that succeeded.
  const bool downloaded = !upload && error.empty();
  {
    std::lock_guard<std::mutex> hold(lock_);
    error_ = std::move(error);
    // error_ is stored in the same locked step that sets the mode idle, so a caller that sees idle
    // can already take the error.
    mode_ = BoardMode::kIdle;
  }
  if (hooks_.ended) hooks_.ended(downloaded);
}

void FileBoardClient::Cancel() {
  // Only a flag is set. The running transfer notices it after its current request completes.
  if (Mode() != BoardMode::kIdle) cancel_ = true;
}

bool FileBoardClient::Remove(const std::string& board_name, std::string& error) {
  const bool removed = requests_.BoardRemove(board_name, error);
  Trace("file board: removing " + board_name + (removed ? " done" : " refused: " + error));
  return removed;
}

BoardMode FileBoardClient::Mode() const {
  std::lock_guard<std::mutex> hold(lock_);
  return mode_;
}

std::int32_t FileBoardClient::Progress() const { return progress_.load(); }

std::string FileBoardClient::TakeError() {
  std::lock_guard<std::mutex> hold(lock_);
  std::string error;
  // Swapping hands each error out once; later calls return empty until another run ends.
  error.swap(error_);
  return error;
}

std::string FileBoardClient::LastName() const {
  std::lock_guard<std::mutex> hold(lock_);
  return last_name_;
}

std::string FileBoardClient::LastLocalPath() const {
  std::lock_guard<std::mutex> hold(lock_);
  return last_local_path_;
}

void FileBoardClient::Stop() {
  std::lock_guard<std::mutex> starting(start_lock_);
  // Holding start_lock_ keeps a concurrent Start from launching a worker while this one is joined.
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

void FileBoardClient::SetProgress(std::int64_t done, std::int64_t total) {
  // Percent of done over total, rounded. For example, 300 of 1000 gives 30, and a total of 0 or
  // less gives 0.
  progress_ = total <= 0 ? 0 : static_cast<std::int32_t>(std::llround(static_cast<double>(done) * 100.0 / total));
  if (hooks_.progress) hooks_.progress();
}

std::string FileBoardClient::Upload(const std::string& local_path) {
  // A fresh listing, so that the name chosen is free on the board as it is.
  Refresh();
  const std::string name = UniqueBoardName(SanitisedBoardName(local_path), Entries());
  {
    std::lock_guard<std::mutex> hold(lock_);
    // last_name_ is recorded before the file is read, so it is set even when the upload then
    // fails.
    last_name_ = name;
  }
  Bytes content;
  std::string error;
  switch (files_.ReadWhole(local_path, kBoardFileMax, content, error)) {
    case BoardRead::kRead:
      break;
    case BoardRead::kOpenFailed:
      return error;
    case BoardRead::kTooLarge:
      return "File " + local_path + " is too large for the file board.";
    case BoardRead::kReadFailed:
      return "Error reading file: " + error;
  }
  if (content.empty()) return "File " + local_path + " doesn't contain data.";
  const Bytes data = codec_.Encode(content);
  // The raw content is released before sending, so only the coded copy is held during the loop.
  content = Bytes();
  // The size limit applies to the coded data, not to the file as read.
  if (data.empty() || data.size() > kBoardContentMax) return "File " + local_path + " is too large for the file board.";
  const auto total = static_cast<std::int32_t>(data.size());
  Trace("file board: uploading " + name + ", " + std::to_string(total) + " bytes coded");
  // Coded data of 250 bytes with a piece size of 100 goes as pieces at offsets 0, 100 and 200 of
  // 100, 100 and 50 bytes. Progress reports each piece's start offset, so the last report is 80.
  for (std::size_t offset = 0; offset < data.size(); offset += kBoardPieceMax) {
    const ByteView piece = ByteView(data).subspan(offset, std::min(kBoardPieceMax, data.size() - offset));
    const bool sent = requests_.BoardUpload(name, total, static_cast<std::int32_t>(offset), piece, error);
    SetProgress(static_cast<std::int64_t>(offset), total);
    // When the request gives no message, a fixed network-error text is returned.
    if (!sent) return error.empty() ? kBoardNetworkErrorUpload : error;
    if (cancel_) return kBoardCancelledUpload;
  }
  return {};
}

std::string FileBoardClient::Download(const std::string& board_name, const std::string& local_path) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    last_name_ = board_name;
    last_local_path_ = local_path;
  }
  std::string error;
  // Dropped on any failure: the temporary file goes, the destination stays.
  const std::unique_ptr<BoardFileWriter> file = files_.CreateReplacing(local_path, error);
  if (!file) return "Could not open local file: " + error;
  Bytes coded;
  std::int32_t total = 0;
  std::int32_t offset = 0;
  do {
    BoardDownloadAnswer answer;
    // Each request asks for data from the current offset, and the loop runs until offset reaches
    // the total from the first answer.
    if (!requests_.BoardDownload(board_name, offset, answer, error)) {
      return error.empty() ? kBoardNetworkErrorDownload : error;
    }
    if (cancel_) return kBoardCancelledDownload;
    // This is read before the check below, because that check sets total.
    const bool first = total == 0;
    if (!PlausibleBoardPiece(answer, offset, total)) return kBoardBadAnswer;
    // The total is capped by PlausibleBoardPiece.
    if (first) coded.reserve(static_cast<std::size_t>(total));
    SetProgress(offset, total);
    coded.insert(coded.end(), answer.piece.begin(), answer.piece.end());
    // Pieces are non-empty and end within total, so offset strictly grows and stays within int32.
    offset += static_cast<std::int32_t>(answer.piece.size());
  } while (offset < total);
  const Bytes plain = codec_.Decode(coded);
  // A decode that yields no bytes is treated as failure.
  if (plain.empty()) return kBoardNotDecoded;
  // Commit runs only after Write succeeds.
  if (!file->Write(plain, error) || !file->Commit(error)) return "Could not write local file: " + error;
  return {};
}

}  // namespace orv
