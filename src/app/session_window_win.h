#pragma once
// A plain window that stands in for the host session bar (showing side) and
// the viewer window (viewing side) until those are built: it shows which loop
// runs, and like them it ends the session when the user closes it or when
// "ORVTERM" arrives. It says on its face that it is a placeholder.
//
// Threads: Start/Stop on the main thread; the window lives on a thread of its
// own with its own message loop.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "base/event.h"

namespace orv {

class PlaceholderSessionWindow {
 public:
  PlaceholderSessionWindow() = default;
  ~PlaceholderSessionWindow();
  PlaceholderSessionWindow(const PlaceholderSessionWindow&) = delete;
  PlaceholderSessionWindow& operator=(const PlaceholderSessionWindow&) = delete;

  // Shows the window and returns once it is up. on_user_end runs on the
  // window's thread when the window ends by itself (closed, "ORVTERM").
  void Start(const std::string& caption, const std::string& text, std::function<void()> on_user_end);
  // Closes the window (without calling on_user_end) and joins its thread.
  void Stop();

 private:
  void Run(std::string caption, std::string text);

  std::thread thread_;
  Event up_{ResetMode::kManual};
  std::atomic<void*> window_{nullptr};  // HWND, written by the window thread before up_
  std::atomic<bool> closing_by_owner_{false};
  std::function<void()> on_user_end_;
};

}  // namespace orv
