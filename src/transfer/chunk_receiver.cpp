/*
 * Checks each destination against the path rules, writes a file's chunks in order into a temporary
 * file beside it, and on the last chunk sets the temporary's size and time, closes it and moves it
 * over the destination. OnChunk starts a file through Start when the destination differs from the
 * open one. It ends the file through Finish or, on any failure, through Fail, which calls Abort to
 * delete the temporary. The open file, its normalized destination and the byte count received are
 * shared by these steps and are cleared together.
 */
#include "transfer/chunk_receiver.h"

#include <limits>

#include "base/text_util.h"
#include "transfer/path_rules.h"

namespace orv {
namespace {

constexpr char kBadName[] = "The filename, directory name, or volume label syntax is incorrect.";
// A chunk that does not continue its file where the last one ended.
constexpr char kOutOfOrder[] = "The file data did not arrive in order.";

}  // namespace

ChunkReceiver::ChunkReceiver(FileSystem& files, std::span<const std::string> allowed_roots)
    : files_(files), allowed_roots_(allowed_roots) {}

ChunkReceiver::~ChunkReceiver() { Abort(); }

void ChunkReceiver::Abort() {
  if (!file_) return;
  // The path is copied because Path() returns a reference into the object that is reset below.
  const std::string temp = file_->Path();
  std::string ignored;
  file_->Close(ignored);
  file_.reset();
  files_.RemoveFile(temp, ignored);
  destination_.clear();
  received_ = 0;
}

ChunkReceiver::Result ChunkReceiver::Fail() {
  Abort();
  return Result::kFailed;
}

ChunkReceiver::Result ChunkReceiver::Start(std::string_view destination, std::string& error) {
  Abort();
  // Slashes become backslashes before the check and before the path is stored, so in OnChunk's
  // comparison "//srv/x" and "\\srv\x" name the same file.
  const std::string path = WithBackslashes(destination);
  // A destination names a file: no trailing "\".
  if (path.empty() || path.back() == '\\' || !IsAllowedLocalPath(path, allowed_roots_)) {
    error = kBadName;
    return Result::kFailed;
  }
  // The folders on the way are made as needed; a failure shows when the
  // temporary file cannot be created there.
  CreateFolders(files_, path.substr(0, path.rfind('\\') + 1));
  // For "D:\new\deeper\file.txt" the folders tried just above are "D:", "D:\new" and
  // "D:\new\deeper".
  file_ = files_.CreateTempBeside(path, error);
  if (!file_) return Result::kFailed;
  destination_ = path;
  received_ = 0;
  return Result::kWritten;
}

ChunkReceiver::Result ChunkReceiver::OnChunk(std::string_view destination, std::int64_t offset, ByteView data,
                                             bool last_chunk, std::int64_t file_time, std::string& error) {
  error.clear();
  const bool same_file = file_ && EqualsIgnoreCaseAscii(WithBackslashes(destination), destination_);
  if (!same_file) {
    if (offset != 0) {
      error = kOutOfOrder;
      // Failing here also drops any file that is open under another destination.
      return Fail();
    }
    if (Start(destination, error) == Result::kFailed) return Result::kFailed;
  }
  // When the first test is false, offset equals received_ and so is at least 0, which keeps the
  // subtraction from overflowing; the size test keeps received_ at or below the int64 maximum.
  if (offset != received_ || static_cast<std::uint64_t>(data.size()) >
                                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - offset)) {
    error = kOutOfOrder;
    return Fail();
  }
  if (!data.empty() && !file_->WriteAt(offset, data, error)) return Fail();
  received_ += static_cast<std::int64_t>(data.size());
  if (!last_chunk) return Result::kWritten;
  return Finish(file_time, error);
}

ChunkReceiver::Result ChunkReceiver::Finish(std::int64_t file_time, std::string& error) {
  if (!file_->SetSize(received_, error) || !file_->SetTime(file_time, error) || !file_->Close(error)) {
    return Fail();
  }
  if (!files_.MoveOver(file_->Path(), destination_, error)) return Fail();
  file_.reset();
  destination_.clear();
  received_ = 0;
  return Result::kFinished;
}

}  // namespace orv
