#pragma once
// The scripted participant and the pointer. While it views, every cursor
// message prints one line: "cursor position X Y", "cursor standard ID",
// "cursor shape HX HY FILE" with the shape written as a 32 x 32 PNG (drawn
// over dark cyan) to FILE in the folder the step "cursor-shapes DIR" named
// ("-" while none is named), or "cursor dropped LENGTH" for a message that
// fails its checks. While it shows, the step "send-cursor" sends one:
//   send-cursor position X Y | standard ID | shape HX HY
// where the shape is a colour cursor of a red square with a blue corner at
// its hot spot.
//
// Threads: PeerCursorLog's members from any thread (the receive thread
// prints, the step thread names the folder).
#include <cstdint>
#include <mutex>
#include <string>

#include "app/session_engine.h"
#include "base/byte_io.h"
#include "peer_output.h"
#include "peer_script.h"
#include "screen/cursor_messages.h"

namespace orv {

class PeerCursorLog {
 public:
  explicit PeerCursorLog(PeerOutput& out) : out_(out) {}
  void SetShapeFolder(const std::string& folder);
  void OnCursorMessage(ByteView message);

 private:
  PeerOutput& out_;
  std::mutex lock_;
  std::string folder_;
  int shapes_ = 0;
};

// The shape "send-cursor shape" sends.
CursorImage PeerCursorShape(int hot_x, int hot_y);

// The step "send-cursor"; false (reported) for bad arguments or a send that
// failed.
bool SendCursorStep(SessionEngine& engine, const PeerStep& step, PeerOutput& out);

}  // namespace orv
