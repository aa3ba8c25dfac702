#pragma once
// A file system rooted at a folder of this machine, standing for the drives
// of a Windows machine: "C:\a\b" is <root>/C/a/b (the letter upper-cased,
// names kept as written, so names compare case-sensitively here). A drive
// exists when its folder does. Used by the scripted participant and tests.
//
// Nothing outside the root is ever reached: every path passes the checks of
// path_rules.h, and each folder on the way is opened relative to the one
// before it without following a symbolic link, so a link anywhere on the
// way, or as the file itself, is refused. Listings leave links and special
// files out, and names that a Windows path could not carry.
//
// Not thread-safe for one object; separate objects may share a root.

#include <memory>
#include <string>
#include <string_view>

#include "transfer/file_system.h"

namespace orv {

class RootedFileSystem final : public FileSystem {
 public:
  // Opens `root`, an existing folder; Ok() is false when that fails.
  explicit RootedFileSystem(const std::string& root);
  ~RootedFileSystem() override;
  RootedFileSystem(const RootedFileSystem&) = delete;
  RootedFileSystem& operator=(const RootedFileSystem&) = delete;

  bool Ok() const { return root_fd_ >= 0; }

  // The drive folders (A to Z) as fixed drives, then the first user's
  // desktop and documents folders (C:\Users\NAME\Desktop and ...\Documents,
  // the user names in byte order) when they exist.
  bool ListRoots(std::vector<FolderItem>& out, std::string& error) override;
  bool ListFolder(std::string_view folder, std::size_t max_entries, std::vector<FolderItem>& out,
                  std::string& error) override;
  bool Stat(std::string_view path, FileStatus& out, std::string& error) override;
  std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, std::string& error) override;
  std::unique_ptr<WritableFile> CreateTempBeside(std::string_view destination, std::string& error) override;
  bool MoveOver(std::string_view from, std::string_view to, std::string& error) override;
  bool RemoveFile(std::string_view path, std::string& error) override;
  bool MakeFolder(std::string_view path, std::string& error) override;

 private:
  int root_fd_ = -1;
  unsigned temp_counter_ = 0;
};

}  // namespace orv
