#pragma once
// One session's file board: files kept in memory exactly as uploaded (the
// uploader already encrypted them under the session key), pieces of at most
// 7,000 bytes, a size cap over all files, and the ".incomplete" marking of
// files whose upload has not finished. Not thread-safe: the session registry
// locks around it. Every operation returns an error text, empty on success.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_io.h"
#include "wire/session_requests.h"

namespace orv {

struct FileBoardLimits {
  // All files of a session together, counted in 64 bits so that announced
  // totals cannot wrap on a 32-bit build.
  std::uint64_t max_bytes = 64u << 20;
  std::size_t max_files = 64;  // so that the listing always fits its 7,000 bytes
};

class FileBoard {
 public:
  explicit FileBoard(const FileBoardLimits& limits) : limits_(limits) {}

  // One piece of an upload by `uploader`. Pieces come in order; offset 0
  // starts the file. `changed` is set when the listing changed (the file
  // appeared, or its last piece arrived).
  std::string Upload(std::uint32_t uploader, const BoardUploadRequest& request, ByteView piece, bool& changed);
  // The piece at `offset` (at most 7,000 bytes) of a finished file.
  std::string Download(std::string_view name, std::int32_t offset, std::int32_t& total, ByteView& piece) const;
  std::string Remove(std::string_view name);
  // Drops the unfinished uploads of a participant that left. True when any.
  bool DropUnfinishedOf(std::uint32_t uploader);
  // "name:size;" per file, ".incomplete" after the name of an unfinished one.
  std::string Listing() const;
  std::uint64_t StoredBytes() const { return reserved_bytes_; }

 private:
  struct Entry {
    std::string name;
    std::uint32_t uploader = 0;
    std::size_t total = 0;
    Bytes data;
    bool Complete() const { return data.size() == total; }
  };

  std::string StartFile(std::uint32_t uploader, const BoardUploadRequest& request);
  Entry* Find(std::string_view name);
  const Entry* Find(std::string_view name) const;
  void Erase(const Entry* entry);

  const FileBoardLimits limits_;
  std::vector<Entry> entries_;
  std::uint64_t reserved_bytes_ = 0;  // the announced totals of all entries
};

// A name the listing can carry: 1..63 bytes, no ':' or ';' (they separate
// the listing), no control characters, not ending in ".incomplete".
[[nodiscard]] bool ValidBoardName(std::string_view name);

}  // namespace orv
