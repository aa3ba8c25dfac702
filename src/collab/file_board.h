#pragma once
// The file board as this participant sees it: files the relay keeps for the
// session, listed by the relay, put there and fetched in pieces of 7,000
// bytes through the request channel, their content coded under the session
// key before it leaves so that only the session's participants can read it.
//
// FileBoardClient keeps the latest listing and runs one upload or download
// at a time on a worker thread of its own: progress, cancel after the
// current piece, and the error text of the last transfer. An upload reads
// the file's size first and refuses one larger than the relay takes before
// reading it; a download goes into a temporary file beside the destination,
// which it replaces only when the content decoded.
//
// Threads: every call from any thread; the listing and the transfer state
// are guarded by one lock, the hooks are called without it (the worker's on
// the worker thread, Refresh's on the caller's).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/byte_io.h"
#include "wire/payload_coding.h"
#include "wire/session_requests.h"

namespace orv {

// More than a listing of 7,000 bytes can name.
inline constexpr std::size_t kMostBoardEntries = 4001;
// The longest name the relay keeps (its field is 64 bytes with the zero).
inline constexpr std::size_t kBoardNameMax = kBoardNameSize - 1;
// The coded content of one file: what the relay keeps for a whole session
// by default, so a larger file could never be stored.
inline constexpr std::size_t kBoardContentMax = 64u << 20;
// The largest file whose coded content stays within kBoardContentMax.
inline constexpr std::size_t kBoardFileMax = kBoardContentMax - kPayloadBlockSize;

// Error texts of the worker.
inline constexpr char kBoardCancelledUpload[] = "Operation was cancelled by the user.";
inline constexpr char kBoardCancelledDownload[] = "Operation was cancelled by the user";
inline constexpr char kBoardNetworkErrorUpload[] = "Network error";
inline constexpr char kBoardNetworkErrorDownload[] = "Network Error";
inline constexpr char kBoardBadAnswer[] = "The server sent a piece that does not fit the file.";
inline constexpr char kBoardNotDecoded[] = "The downloaded file could not be decoded.";

struct FileBoardEntry {
  std::string name;  // as the board keeps it, without ".incomplete"
  std::int32_t size = 0;
  bool incomplete = false;  // still being uploaded
  bool operator==(const FileBoardEntry&) const = default;
};

// The relay's listing ("name:size;" per file) as entries, in order; items
// without a name are skipped and at most kMostBoardEntries are kept.
std::vector<FileBoardEntry> ParseBoardListing(std::string_view listing);

// A name the board and a Windows folder both take: the part of `path` after
// its last "\" or "/", without control characters, ":" or ";" (they
// separate the listing), wildcards, quotes, angle brackets or bars, without
// dots and blanks at its end, not a device name (one gets a "_" before it),
// not ending in ".incomplete", at most kBoardNameMax bytes with its
// extension kept; "file" when nothing is left.
std::string SanitisedBoardName(std::string_view path);

// The first of name, base[1].ext, base[2].ext, ... that no entry names
// (compared without regard to ASCII case), the base shortened where the
// number would make it longer than kBoardNameMax.
std::string UniqueBoardName(std::string_view name, const std::vector<FileBoardEntry>& entries);

// The list's text of an entry: name, " (", the size in KB rounded, "KB) "
// and, for an incomplete one, `incomplete_text`.
std::string BoardEntryText(const FileBoardEntry& entry, std::string_view incomplete_text);

// Whether a download answer for the piece at `offset` can be true: a
// success with a piece of 1..7,000 bytes that ends within a total of 1 to
// kBoardContentMax bytes, the same total as before (`total`, 0 before the
// first piece, is set from the first answer).
[[nodiscard]] bool PlausibleBoardPiece(const BoardDownloadAnswer& answer, std::int32_t offset, std::int32_t& total);

// The relay's four board requests (the session client's, in the program).
class BoardRequests {
 public:
  virtual ~BoardRequests() = default;
  // Each false with `error` the relay's text, empty when no answer came.
  virtual bool BoardList(std::string& listing, std::string& error) = 0;
  virtual bool BoardUpload(const std::string& name, std::int32_t total, std::int32_t offset, ByteView piece,
                           std::string& error) = 0;
  virtual bool BoardDownload(const std::string& name, std::int32_t offset, BoardDownloadAnswer& answer,
                             std::string& error) = 0;
  virtual bool BoardRemove(const std::string& name, std::string& error) = 0;
};

// A new file written beside its destination; the destination is replaced
// by Commit only. Dropped uncommitted, the temporary file is deleted.
class BoardFileWriter {
 public:
  virtual ~BoardFileWriter() = default;
  virtual bool Write(ByteView data, std::string& error) = 0;
  // Closes the file and puts it in the destination's place.
  virtual bool Commit(std::string& error) = 0;
};

enum class BoardRead { kRead, kOpenFailed, kTooLarge, kReadFailed };

// The local files of the board's transfers, by the user's paths.
class BoardFiles {
 public:
  virtual ~BoardFiles() = default;
  // Reads a regular file whole; kTooLarge, before anything is read, when
  // its size passes `max_size` (also when it grows past it while read).
  // `error` describes a failure as the system words it.
  virtual BoardRead ReadWhole(std::string_view path, std::size_t max_size, Bytes& out, std::string& error) = 0;
  virtual std::unique_ptr<BoardFileWriter> CreateReplacing(std::string_view destination, std::string& error) = 0;
};

// The platform's (board_files_posix.cpp, board_files_win.cpp).
std::unique_ptr<BoardFiles> MakeBoardFiles();

enum class BoardMode : std::int32_t { kIdle = 0, kUpload = 1, kDownload = 2 };

class FileBoardClient {
 public:
  struct Hooks {
    // The progress changed (called after every piece, on the worker).
    std::function<void()> progress;
    // The worker is done and the mode idle again; `downloaded` after a
    // successful download.
    std::function<void(bool downloaded)> ended;
    // Refresh replaced the entries.
    std::function<void()> entries_changed;
  };

  // Everything passed in outlives the client.
  FileBoardClient(BoardRequests& requests, BoardFiles& files, PayloadCodec& codec, Hooks hooks = {});
  ~FileBoardClient();  // Stop
  FileBoardClient(const FileBoardClient&) = delete;
  FileBoardClient& operator=(const FileBoardClient&) = delete;

  // Lists the board and replaces the entries; a failed listing changes
  // nothing (false).
  bool Refresh();
  std::vector<FileBoardEntry> Entries() const;

  // Start the worker; false, with nothing done, while a transfer runs.
  bool StartUpload(const std::string& local_path);
  bool StartDownload(const std::string& board_name, const std::string& local_path);
  // Asks the running transfer to stop after its current piece.
  void Cancel();
  // Removes a file from the board (the relay takes it from the master only).
  bool Remove(const std::string& board_name, std::string& error);

  BoardMode Mode() const;
  std::int32_t Progress() const;  // 0..100
  // The last transfer's error, cleared by taking it.
  std::string TakeError();
  // The board name of the last upload, the local path of the last download.
  std::string LastName() const;
  std::string LastLocalPath() const;

  // Cancels a running transfer and joins the worker.
  void Stop();

  // The transfers themselves, on the calling thread: the error text, empty
  // on success (the worker runs these).
  std::string Upload(const std::string& local_path);
  std::string Download(const std::string& board_name, const std::string& local_path);

 private:
  bool Start(BoardMode mode, const std::string& board_name, const std::string& local_path);
  void Work(BoardMode mode, std::string board_name, std::string local_path);
  void SetProgress(std::int64_t done, std::int64_t total);

  BoardRequests& requests_;
  BoardFiles& files_;
  PayloadCodec& codec_;
  const Hooks hooks_;

  mutable std::mutex lock_;
  std::vector<FileBoardEntry> entries_;
  BoardMode mode_ = BoardMode::kIdle;
  std::string error_;
  std::string last_name_, last_local_path_;
  std::thread worker_;  // started and joined under start_lock_
  std::mutex start_lock_;
  std::atomic<std::int32_t> progress_{0};
  std::atomic<bool> cancel_{false};
};

}  // namespace orv
