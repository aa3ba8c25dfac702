#pragma once
// Receives the files of one transfer, chunk by chunk, each into a temporary
// file beside its destination: the destination is replaced only when the
// file's last chunk has been written, its size and time set and the file
// closed. An error, a cancel or a partner who is gone deletes the temporary
// file, so an interrupted copy never leaves a part of a file behind and an
// interrupted overwrite leaves the original untouched.
//
// Chunks of a file must come in order: each chunk's offset equals the bytes
// received of that file so far (the first is 0). Files come one after the
// other; a new file (offset 0 at another destination) while one is open
// drops the open one.
//
// Called on one thread (the receive thread); not thread-safe.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "transfer/file_system.h"

namespace orv {

class ChunkReceiver {
 public:
  // `files` and the strings `allowed_roots` views (the UNC folders a peer
  // may write below, see path_rules.h) outlive the receiver.
  explicit ChunkReceiver(FileSystem& files, std::span<const std::string> allowed_roots = {});
  ~ChunkReceiver();
  ChunkReceiver(const ChunkReceiver&) = delete;
  ChunkReceiver& operator=(const ChunkReceiver&) = delete;

  enum class Result {
    kWritten,   // the chunk is written; more of the file is to come
    kFinished,  // the file's last chunk: the destination now holds the file
    kFailed,    // `error` says why; the temporary file is deleted
  };

  // Writes `data` (plain bytes) at `offset` of `destination`. With
  // `last_chunk` the file is cut after the data, given `file_time` as its
  // time of last change and moved over the destination.
  Result OnChunk(std::string_view destination, std::int64_t offset, ByteView data, bool last_chunk,
                 std::int64_t file_time, std::string& error);

  // Drops the file being received, deleting its temporary file (an error,
  // a cancel, the end of the transfer, a partner who left).
  void Abort();

  // True while a file has been started and not finished.
  bool Receiving() const { return file_ != nullptr; }

 private:
  Result Start(std::string_view destination, std::string& error);
  Result Fail();
  Result Finish(std::int64_t file_time, std::string& error);

  FileSystem& files_;
  std::span<const std::string> allowed_roots_;
  std::unique_ptr<WritableFile> file_;
  std::string destination_;
  std::int64_t received_ = 0;
};

}  // namespace orv
