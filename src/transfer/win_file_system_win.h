#pragma once
// The machine's own file system for file transfer: its drives and its
// user's desktop and documents folders, through the system's code-page
// calls, as the program handles every path.
//
// A peer names the paths, so every call guards itself, behind the engine's
// own checks: the path passes path_rules.h (UNC paths only below a special
// folder that is one); a link (junction or symbolic link) is listed as such
// but never listed through, read, or crossed on the way to another path;
// only regular disk files are read or written; a received file goes to a
// temporary file beside its destination. Sizes and offsets are 64-bit.
//
// The desktop and documents folders the system names, and the folders on
// the way to them, are trusted even when they are links: the system chose
// them, and they are where a peer is sent. Other reparse points (files kept
// in the cloud, deduplicated files) are plain files and folders here: they
// lead nowhere else.
//
// One object is used from one thread at a time, like every FileSystem.

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/scoped_handle_win.h"
#include "transfer/file_system.h"

namespace orv {

// The program's file system: this machine's drives.
std::unique_ptr<FileSystem> MakeWinFileSystem();

// What the shell shows for a kind of file.
struct FileType {
  int icon_index = -1;    // in the system's list of small icons; -1 when unknown
  std::string type_name;  // the system's name of the type; empty when unknown
  ScopedIcon icon;        // the small icon itself, for an image list of our own
};

// The icon and type name for a file name of the peer's, asked by its
// extension alone, with a made-up name: no file is looked at or created to
// ask. Call it on a thread with COM initialised.
FileType FileTypeInfo(std::string_view name);

}  // namespace orv
