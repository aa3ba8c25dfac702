#pragma once
// The scripted participant's screen steps (their usage is in peer_script.cpp):
// view, wait-screen, wait-updates, wait-still, snapshot, convert-screenshot.
// - wait-screen waits for the next complete image: one made by a ScreenInfo
//   that no earlier wait-screen returned, with at least one update after it.
//   So "send-command 13 newest" then "wait-screen" waits for the new depth.
// - wait-updates counts from the end of the previous screen step (or from
//   just before a send-command), so a change that a test causes after that
//   step is never missed, however quickly it arrives.
// - An OWNER argument is a participant id; without it the lowest slot that
//   holds a screen is used (the showing participant).
// Pictures are written through WritePngFile, so a test that polls for the
// file never reads half of it.
//
// Threads: the step thread only. The host, output and clock outlive this.
#include <cstdint>
#include <string>

#include "peer_host.h"
#include "peer_script.h"

namespace orv {

class ScreenSteps {
 public:
  ScreenSteps(PeerHost& host, PeerOutput& out, Clock& clock) : host_(host), out_(out), clock_(clock) {}

  static bool Handles(const std::string& verb);
  // False when a wait ran out, an argument was bad or a file could not be
  // written (each reported as a line).
  bool Play(const PeerStep& step);
  // Starts the count of wait-updates afresh; called before a step sends
  // something that makes the screen change, so no update is missed.
  void MarkUpdates() { update_mark_ = host_.Screen().Updates(); }
  bool Snapshot(const std::string& path, std::int32_t owner);

 private:
  bool WaitScreen(std::int64_t seconds);
  bool WaitUpdates(std::uint32_t count, std::int64_t seconds);
  bool WaitStill(std::int64_t quiet_ms, std::int64_t seconds);
  bool ConvertScreenshot(const std::string& in, const std::string& out, std::int32_t owner);
  bool Owner(const PeerStep& step, std::size_t index, std::int32_t& owner);

  PeerHost& host_;
  PeerOutput& out_;
  Clock& clock_;
  std::uint64_t waited_generation_ = 0;
  std::uint64_t update_mark_ = 0;
};

}  // namespace orv
