#pragma once
// The Win32 half of clipboard sharing: a hidden dialog on a thread of its
// own joins the clipboard viewer chain, sends each new text of the system
// clipboard (as ClipboardShare decides) and puts the texts that other
// participants send into the clipboard, with itself as the clipboard's
// owner.
//
// Threads: Start and Stop from the session driver's thread. OnClipboardMessage
// from the transport's receive thread: it only hands an owned copy of the
// text to the window's thread and never waits for it, so a window that is
// busy sending a long text cannot hold up the receiving of frames. The
// setup's callbacks run on the window's thread.

#include <cstdint>
#include <memory>

#include "base/byte_io.h"
#include "collab/clipboard_share.h"

namespace orv {

class ClipboardWindow {
 public:
  virtual ~ClipboardWindow() = default;
  // Posts the window its end, waits for its thread (tracing when that takes
  // more than 5 s) and forgets the last text.
  virtual void Stop() = 0;
  // The handler of the clipboard messages: a well-formed one is put into the
  // clipboard; anything else is ignored. Returns -1.
  virtual std::int32_t OnClipboardMessage(ByteView message) = 0;
};

// Starts the thread and returns once its window exists; null when the
// window could not be made.
std::unique_ptr<ClipboardWindow> StartClipboardWindow(ClipboardSetup setup);

}  // namespace orv
