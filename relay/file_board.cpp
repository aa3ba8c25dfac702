/*
 * Keeps a session's files in a vector that is searched by name, one entry at a time. Upload checks
 * the name and the piece's bounds. A piece at offset 0 starts, or restarts, the file through
 * StartFile, which reserves the announced total against the byte cap before any data arrives. Each
 * piece is appended only if it lands exactly at the current end. Download serves only complete
 * files. Remove, DropUnfinishedOf and StartFile all go through Erase, so reserved_bytes_ stays
 * equal to the sum of the entries' totals.
 */
#include "file_board.h"

#include <algorithm>

#include "base/text_util.h"

namespace orv {
namespace {

constexpr std::string_view kIncomplete = ".incomplete";

// The suffix is compared ignoring ASCII case, so "a.INCOMPLETE" is refused too; otherwise the
// listing could not tell such a name from an unfinished file.
bool EndsWithIncomplete(std::string_view name) {
  return name.size() >= kIncomplete.size() &&
         EqualsIgnoreCaseAscii(name.substr(name.size() - kIncomplete.size()), kIncomplete);
}

}  // namespace

bool ValidBoardName(std::string_view name) {
  if (name.empty() || name.size() >= kBoardNameSize || EndsWithIncomplete(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes, DEL and the listing's two separators are refused; bytes from 0x80 up pass.
    return u < 0x20 || u == 0x7F || c == ':' || c == ';';
  });
}

FileBoard::Entry* FileBoard::Find(std::string_view name) {
  for (Entry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

const FileBoard::Entry* FileBoard::Find(std::string_view name) const {
  // The const overload reuses the mutable search and hands the result back as a const pointer.
  return const_cast<FileBoard*>(this)->Find(name);
}

void FileBoard::Erase(const Entry* entry) {
  reserved_bytes_ -= entry->total;
  // The index is recovered from the entry's address, so the pointer must point into entries_;
  // every Entry pointer is invalid after the erase.
  entries_.erase(entries_.begin() + (entry - entries_.data()));
}

std::string FileBoard::StartFile(std::uint32_t uploader, const BoardUploadRequest& request) {
  if (Entry* old = Find(request.name)) {
    // A finished file, or another uploader's unfinished one, is never replaced.
    if (old->Complete() || old->uploader != uploader) return "file exists";
    Erase(old);  // the same uploader starts its unfinished file again
  }
  const auto total = static_cast<std::uint64_t>(request.total);
  // A restart that is refused here has already lost its old entry.
  if (entries_.size() >= limits_.max_files) return "file board full";
  // Written as a subtraction so the sum cannot overflow: with max_bytes 64 MiB, 60 MiB reserved
  // and a total of 5 MiB, 60 > 64 − 5 refuses the file.
  if (total > limits_.max_bytes || reserved_bytes_ > limits_.max_bytes - total) return "file board full";
  entries_.push_back({request.name, uploader, static_cast<std::size_t>(total), {}});
  reserved_bytes_ += total;
  return {};
}

std::string FileBoard::Upload(std::uint32_t uploader, const BoardUploadRequest& request, ByteView piece,
                              bool& changed) {
  changed = false;
  if (!ValidBoardName(request.name)) return "bad file name";
  if (request.total <= 0 || request.offset < 0 || request.piece_length <= 0 ||
      static_cast<std::size_t>(request.piece_length) > kBoardPieceMax ||
      piece.size() != static_cast<std::size_t>(request.piece_length) ||
      request.offset > request.total - request.piece_length) {
    return "bad piece";
  }
  // Every offset-0 piece goes through StartFile, so repeating the first piece restarts the
  // uploader's unfinished file.
  if (request.offset == 0) {
    std::string error = StartFile(uploader, request);
    if (!error.empty()) return error;
    changed = true;
  }
  Entry* entry = Find(request.name);
  if (entry == nullptr || entry->Complete() || entry->uploader != uploader) return "no such upload";
  // The piece must match the announced total and begin where the stored data ends, so pieces come
  // in order with none repeated or skipped.
  if (entry->total != static_cast<std::size_t>(request.total) ||
      entry->data.size() != static_cast<std::size_t>(request.offset)) {
    return "bad piece";
  }
  entry->data.insert(entry->data.end(), piece.begin(), piece.end());
  if (entry->Complete()) changed = true;
  return {};
}

std::string FileBoard::Download(std::string_view name, std::int32_t offset, std::int32_t& total,
                                ByteView& piece) const {
  const Entry* entry = Find(name);
  if (entry == nullptr) return "no such file";
  if (!entry->Complete()) return "file not ready";
  // An offset equal to the total is accepted and yields an empty piece.
  if (offset < 0 || static_cast<std::size_t>(offset) > entry->total) return "bad offset";
  total = static_cast<std::int32_t>(entry->total);
  const std::size_t start = static_cast<std::size_t>(offset);
  piece = ByteView(entry->data).subspan(start, std::min(kBoardPieceMax, entry->total - start));
  return {};
}

std::string FileBoard::Remove(std::string_view name) {
  const Entry* entry = Find(name);
  if (entry == nullptr) return "no such file";
  Erase(entry);
  return {};
}

bool FileBoard::DropUnfinishedOf(std::uint32_t uploader) {
  bool dropped = false;
  // Walks backwards so that erasing an entry does not shift the entries not yet visited.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i].uploader == uploader && !entries_[i].Complete()) {
      Erase(&entries_[i]);
      dropped = true;
    }
  }
  return dropped;
}

std::string FileBoard::Listing() const {
  std::string text;
  for (const Entry& e : entries_) {
    text += e.name;
    if (!e.Complete()) text += kIncomplete;
    // For example, an unfinished 1200-byte "a.txt" lists as "a.txt.incomplete:1200;".
    text += ':' + std::to_string(e.total) + ';';
  }
  return text;
}

}  // namespace orv
