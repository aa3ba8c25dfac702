#pragma once
// The file system that file transfer reads and writes, so that the engine
// decides and a platform acts: the program's implementation works on the
// machine's drives, the scripted participant's and the tests' on a folder
// that stands for them (rooted_file_system.h).
//
// Paths are drive paths in the Windows code page ("C:\folder\file"); a
// caller checks a peer's path with path_rules.h before it gets here, and an
// implementation may refuse more. Every failing call gives a description of
// the failure, as the system words it, for the messages that report it.
//
// An implementation is used from one thread at a time (the receive thread
// or the sending thread); the files it hands out belong to their caller.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_io.h"

namespace orv {

// File attributes as the system reports them; what a listing's kind carries.
inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeFolder = 0x10;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
// A link (junction or symbolic link): listed, never followed.
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

struct FileStatus {
  std::uint32_t attributes = 0;
  std::int64_t size = 0;  // 0 for a folder
  std::int64_t time = 0;  // time of last change, file time (100 ns since 1601), UTC
  bool IsFolder() const { return (attributes & kAttributeFolder) != 0; }
  // A link is listed, never entered or opened.
  bool IsLink() const { return (attributes & kAttributeReparsePoint) != 0; }
};

struct FolderItem {
  std::string name;
  FileStatus status;
  // Top-level items only (ListRoots): the listing's kind (the drive type, or
  // kDesktopKind / kDocumentsKind of transfer_messages.h) and the
  // description shown beside it ("Disk drive" for A: and B:).
  std::int32_t kind = 0;
  std::string description;
};

// Drive types as the system reports them.
inline constexpr std::int32_t kDriveRemovable = 2;
inline constexpr std::int32_t kDriveFixed = 3;

// A file open for reading from its start.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `into.size()` bytes at the current position into `into`;
  // `got` is how many (0 at the end). False on a read error.
  virtual bool Read(std::span<std::uint8_t> into, std::size_t& got, std::string& error) = 0;
};

// A new file open for writing (a temporary file beside a destination).
// Closing it is explicit, so that its failure is seen; the destructor
// closes a file that is still open.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual const std::string& Path() const = 0;
  virtual bool WriteAt(std::int64_t offset, ByteView data, std::string& error) = 0;
  // Cuts or extends the file to `size` bytes.
  virtual bool SetSize(std::int64_t size, std::string& error) = 0;
  virtual bool SetTime(std::int64_t file_time, std::string& error) = 0;
  virtual bool Close(std::string& error) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The top level: the drive roots ("C:\") in letter order, each with its
  // drive type as status.attributes and kind, then the user's desktop and
  // documents folders (full paths without a trailing "\") when the system
  // names them.
  virtual bool ListRoots(std::vector<FolderItem>& out, std::string& error) = 0;
  // The entries of a folder (without "." and ".."), at most `max_entries`.
  virtual bool ListFolder(std::string_view folder, std::size_t max_entries, std::vector<FolderItem>& out,
                          std::string& error) = 0;
  virtual bool Stat(std::string_view path, FileStatus& out, std::string& error) = 0;
  virtual std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, std::string& error) = 0;
  // Creates a new, empty file with a name of its own in the folder of
  // `destination`, which is left untouched.
  virtual std::unique_ptr<WritableFile> CreateTempBeside(std::string_view destination, std::string& error) = 0;
  // Puts the closed file `from` in the place of `to`, replacing a file there.
  virtual bool MoveOver(std::string_view from, std::string_view to, std::string& error) = 0;
  virtual bool RemoveFile(std::string_view path, std::string& error) = 0;
  // Creates one folder; its parent must exist.
  virtual bool MakeFolder(std::string_view path, std::string& error) = 0;
};

// For every "\" in `path`, in order, creates the folder named by the text
// before it. Every creation is tried; the description of the last one's
// failure is returned (empty when it succeeded), so a folder that exists
// already reports that as its error.
std::string CreateFolders(FileSystem& files, std::string_view path);

// File times (100 ns since 1601) and POSIX times (seconds and nanoseconds
// since 1970), both UTC.
std::int64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
void UnixFromFileTime(std::int64_t file_time, std::int64_t& seconds, std::int64_t& nanoseconds);

}  // namespace orv
