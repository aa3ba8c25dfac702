#pragma once
// The showing side's pointer reporter: every 100 ms, while the capture
// runs, it sends the pointer's position when it moved or when 5 s passed
// since the last position message, and its shape when it changed or when
// 5 s passed since the last shape message; never more than one of each per
// 100 ms. A standard shape travels as its id, any other as a compressed
// image; a shape whose bitmaps cannot be read is not sent (and is tried
// again on the next tick).
//
// The platform supplies the pointer through CursorSource; the rules live
// here and run on an injected clock.
//
// Threads: Start and Stop on the session loop's thread; Tick on the
// reporter's own thread (or a test's). The source, the send and throttle
// functions and the clock are called from the reporter's thread only and
// must outlive it.
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "base/byte_io.h"
#include "base/clock.h"
#include "base/event.h"
#include "screen/cursor_messages.h"

namespace orv {

inline constexpr std::int64_t kCursorTickMs = 100;
inline constexpr std::int64_t kCursorRepeatMs = 5000;

struct CursorPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const CursorPoint&) const = default;
};

// The shape under the pointer: a standard id (IsStandardCursorId), or a
// handle whose image ReadShape builds. `handle` tells shapes apart.
struct CursorShapeNow {
  std::uintptr_t handle = 0;
  std::int32_t standard_id = 0;  // 0: not a standard shape
};

class CursorSource {
 public:
  virtual ~CursorSource() = default;
  // Whether the capture runs (not paused, not stopped).
  virtual bool Capturing() = 0;
  // The pointer relative to the virtual screen's top-left corner.
  virtual bool PointerPosition(CursorPoint& out) = 0;
  virtual CursorShapeNow CurrentShape(CursorPoint at) = 0;
  // False when the cursor's bitmaps cannot be read.
  virtual bool ReadShape(std::uintptr_t handle, CursorImage& out) = 0;
};

// When each kind of message is due.
class CursorSchedule {
 public:
  // True when `now_ms` is at least 100 ms after the last message of its
  // kind and the value changed or more than 5 s passed (or none was sent);
  // the *Sent calls remember what went out.
  bool PositionDue(std::int64_t now_ms, const CursorPoint& point);
  bool ShapeDue(std::int64_t now_ms, std::uintptr_t shape);
  void ShapeSent(std::int64_t now_ms, std::uintptr_t shape);
  void PositionSent(std::int64_t now_ms, const CursorPoint& point);

 private:
  static bool Due(const std::optional<std::int64_t>& last, std::int64_t now_ms, bool changed);

  std::optional<std::int64_t> position_at_;
  CursorPoint position_;
  std::optional<std::int64_t> shape_at_;
  std::uintptr_t shape_ = 0;
};

class CursorReporter {
 public:
  // send: one cursor message to every participant; throttle: the delivery
  // window's pacing wait (may be empty).
  CursorReporter(Clock& clock, CursorSource& source, std::function<bool(ByteView)> send,
                 std::function<void()> throttle);
  ~CursorReporter();
  CursorReporter(const CursorReporter&) = delete;
  CursorReporter& operator=(const CursorReporter&) = delete;

  void Start();
  // Wakes the thread and joins it.
  void Stop();
  // One pass of the thread.
  void Tick();

 private:
  void Run();

  Clock& clock_;
  CursorSource& source_;
  std::function<bool(ByteView)> send_;
  std::function<void()> throttle_;
  CursorSchedule schedule_;
  Event stop_{ResetMode::kManual};
  std::thread thread_;
};

}  // namespace orv
