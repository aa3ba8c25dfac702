/*
 * Sends files to a participant over a TransferLink as FileChunk messages. Run sums the source
 * sizes under the shared file-system lock, sends each source/destination pair through SendFile and
 * then sends the closing end-of-transfer marker, even after a failure. SendFile stats and opens a
 * file under the lock and reads it in kChunkDataSize pieces, reporting progress, pacing and
 * finally waiting for the link to drain. A failure to open or read becomes an end_of_transfer
 * report carrying the error text, and a failed send sets stop_, which ends both loops.
 */
#include "transfer/transfer_sender.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "transfer/path_rules.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_selection.h"

namespace orv {
namespace {

constexpr char kShortRead[] = "The file changed while it was read.";
constexpr char kBadName[] = "The filename, directory name, or volume label syntax is incorrect.";

}  // namespace

std::int32_t Percentage(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 100;
  // The finished byte count is clamped to 0..total before dividing, and the result is rounded to
  // the nearest percent: 250,000 of 450,000 is 55.6, which gives 56.
  const double share = static_cast<double>(std::clamp<std::int64_t>(done, 0, total)) / static_cast<double>(total);
  return static_cast<std::int32_t>(std::lround(share * 100.0));
}

FileSender::FileSender(FileSystem& files, std::mutex& files_lock, TransferLink& link,
                       std::function<void(const std::string&, std::int32_t)> progress)
    : files_(files), files_lock_(files_lock), link_(link), progress_(std::move(progress)) {}

void FileSender::Run(const PathPair& pair, std::uint8_t to) {
  {
    std::lock_guard<std::mutex> hold(files_lock_);
    // The total is taken under the same lock that SendFile uses for Stat and open, so the caller's
    // file-system accesses are serialised.
    total_ = TotalSize(files_, pair.sources);
  }
  done_ = 0;
  // The shorter list sets the count, so a mismatched pair is never indexed past either end.
  const std::size_t count = std::min(pair.sources.size(), pair.destinations.size());
  for (std::size_t i = 0; i < count && !stop_; ++i) {
    if (pair.sources[i].empty()) continue;
    // After the first failed file the remaining files are not tried.
    if (!SendFile(pair.sources[i], pair.destinations[i], to)) break;
  }
  FileChunk end;
  end.final = true;
  end.end_of_transfer = true;
  link_.Send(EncodeTransferMessage(end), to);
}

void FileSender::SendError(const std::string& source, const std::string& destination, const std::string& error,
                           std::uint8_t to) {
  // end_of_transfer is set but final is not, which tells this report apart from Run's closing
  // marker.
  FileChunk report;
  report.error = error;
  report.source = source;
  report.destination = destination;
  report.end_of_transfer = true;
  link_.Send(EncodeTransferMessage(report), to);
}

// Loops because a read may return fewer bytes than asked. A read of zero bytes before the span is
// full means the file is shorter than its stat said, and gives kShortRead. An empty span returns
// true at once.
bool FileSender::ReadExactly(ReadableFile& file, std::span<std::uint8_t> into, std::string& error) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    std::size_t got = 0;
    if (!file.Read(into.subspan(filled), got, error)) return false;
    if (got == 0) {
      error = kShortRead;
      return false;
    }
    filled += got;
  }
  return true;
}

bool FileSender::SendFile(const std::string& source, const std::string& destination, std::uint8_t to) {
  std::string error;
  std::unique_ptr<ReadableFile> file;
  FileStatus status;
  {
    // Only the stat and open happen under the lock; the reads below run without it. A folder, or a
    // failed stat with no error text, is reported as "Access is denied.".
    std::lock_guard<std::mutex> hold(files_lock_);
    if (!IsAllowedLocalPath(source)) {
      error = kBadName;
    } else if (files_.Stat(source, status, error) && !status.IsFolder()) {
      file = files_.OpenForReading(source, error);
    } else if (error.empty()) {
      error = "Access is denied.";
    }
  }
  if (!file) {
    SendError(source, destination, error, to);
    return false;
  }
  // A negative stated size is treated as an empty file.
  const std::int64_t size = std::max<std::int64_t>(status.size, 0);
  std::vector<std::uint8_t> buffer(kChunkDataSize);
  const std::int64_t chunk_size = static_cast<std::int64_t>(kChunkDataSize);
  for (std::int64_t offset = 0;; offset += chunk_size) {
    const std::int64_t v = std::min(chunk_size, size - offset);
    // An exact multiple ends with its last full chunk: no empty chunk after.
    if (v <= 0 && size != 0) break;
    // Progress uses done_ before this chunk, so the first report of a transfer is 0%.
    progress_(source, Percentage(done_, total_));
    const std::span<std::uint8_t> data(buffer.data(), static_cast<std::size_t>(std::max<std::int64_t>(v, 0)));
    if (!ReadExactly(*file, data, error)) {
      SendError(source, destination, error, to);
      return false;
    }
    FileChunk chunk;
    chunk.source = source;
    chunk.destination = destination;
    chunk.offset = offset;
    // Set when this chunk reaches the stated size; for an empty file the single empty chunk gets
    // it, since 0 <= 0.
    chunk.last_chunk = size <= offset + static_cast<std::int64_t>(data.size());
    chunk.time = status.time;
    chunk.data.assign(data.begin(), data.end());
    done_ += static_cast<std::int64_t>(data.size());
    chunk.percentage = Percentage(done_, total_);
    const Bytes payload = EncodeTransferMessage(chunk);
    // An empty encoding or a failed send stops the transfer, but Pace is still called once for
    // this chunk.
    if (payload.empty() || !link_.Send(payload, to)) stop_ = true;
    link_.Pace();
    if (stop_ || chunk.last_chunk) break;
  }
  // Runs after every file, even one stopped part way; the return value then lets Run end the
  // transfer.
  link_.WaitDrained();
  return !stop_;
}

}  // namespace orv
