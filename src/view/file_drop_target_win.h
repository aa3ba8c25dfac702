#pragma once
// Files dropped on a window, both ways a file manager drops them: the old
// WM_DROPFILES (the window has WS_EX_ACCEPTFILES) and an OLE drag of a file
// list (the window is registered as a drop target), which is what a drag
// from another program's window brings.
//
// Threads: the window's own thread, which has COM initialised for OLE
// (OleInitialize) and pumps messages.
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// The most paths taken from one drop; more are left out.
inline constexpr UINT kMostDroppedPaths = 1000;

// The paths of a drop, each within the system's path length.
std::vector<std::string> DroppedPaths(HDROP drop);

// Registers `window` as an OLE drop target for file lists while it lives;
// `dropped` gets the paths of every drop. Revoked by the destructor, which
// runs before the window is destroyed.
class FileDropTarget {
 public:
  FileDropTarget(HWND window, std::function<void(std::vector<std::string>)> dropped);
  ~FileDropTarget();
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;
  bool Registered() const { return registered_; }

  class Target;

 private:
  HWND window_;
  Target* target_ = nullptr;
  bool registered_ = false;
};

}  // namespace orv
