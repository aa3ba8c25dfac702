#pragma once
// The sending thread's work: every file of a pair of lists goes to one
// participant as chunks of kChunkDataSize bytes, each compressed on its own
// (an empty file as one empty chunk), then the end marker. A file that
// cannot be opened, or that gives fewer bytes than its size, ends the
// transfer with an error report instead of data.
//
// Threads: Run on the sending thread; Stop from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/byte_io.h"
#include "transfer/file_system.h"
#include "transfer/path_list.h"

namespace orv {

// How file-transfer messages leave this side.
class TransferLink {
 public:
  virtual ~TransferLink() = default;
  // One file-transfer message to one participant (any thread); false when
  // it could not be queued.
  virtual bool Send(ByteView payload, std::uint8_t participant) = 0;
  // The producer's pacing wait, in proportion to the send queue's fill
  // (the sending thread).
  virtual void Pace() = 0;
  // Waits, bounded, until what was queued has left (the sending thread).
  virtual void WaitDrained() = 0;
};

// A percentage of done out of total; 100 when there is nothing to send.
std::int32_t Percentage(std::int64_t done, std::int64_t total);

class FileSender {
 public:
  // `files` is used under `files_lock`; `progress` gets (source, percent).
  FileSender(FileSystem& files, std::mutex& files_lock, TransferLink& link,
             std::function<void(const std::string&, std::int32_t)> progress);

  // Sends the files of `pair` (sources here, destinations at `to`).
  void Run(const PathPair& pair, std::uint8_t to);
  // Ends the run after the current chunk; the end marker still goes.
  void Stop() { stop_ = true; }
  bool Stopping() const { return stop_; }

 private:
  // False when the transfer ends here (an error report was sent, or the
  // run was stopped).
  bool SendFile(const std::string& source, const std::string& destination, std::uint8_t to);
  void SendError(const std::string& source, const std::string& destination, const std::string& error, std::uint8_t to);
  // Reads exactly `into.size()` bytes; false with `error` on a read error
  // or a file that ends early.
  bool ReadExactly(ReadableFile& file, std::span<std::uint8_t> into, std::string& error);

  FileSystem& files_;
  std::mutex& files_lock_;
  TransferLink& link_;
  std::function<void(const std::string&, std::int32_t)> progress_;
  std::atomic<bool> stop_{false};
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
};

}  // namespace orv
