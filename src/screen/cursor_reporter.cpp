/*
 * Runs the pointer reporter. A thread waits on the injected clock in 100 ms steps and calls Tick,
 * which reads the pointer from the CursorSource and asks CursorSchedule whether a position message
 * and a shape message are due. For each kind, CursorSchedule keeps when the last message was sent
 * and what it carried. Tick records a shape only after handing its message to send_, so a shape
 * that could not be read or encoded stays due.
 */
#include "screen/cursor_reporter.h"

#include <algorithm>

namespace orv {

// With the last send at 1,000 ms: at 1,050 nothing is due, even after a move; at 1,100 a change is
// due; an unchanged value becomes due only after 6,000, because the repeat test is strictly
// greater.
bool CursorSchedule::Due(const std::optional<std::int64_t>& last, std::int64_t now_ms, bool changed) {
  if (!last) return true;
  const std::int64_t since = now_ms - *last;
  return since >= kCursorTickMs && (changed || since > kCursorRepeatMs);
}

bool CursorSchedule::PositionDue(std::int64_t now_ms, const CursorPoint& point) {
  return Due(position_at_, now_ms, point != position_);
}

bool CursorSchedule::ShapeDue(std::int64_t now_ms, std::uintptr_t shape) {
  return Due(shape_at_, now_ms, shape != shape_);
}

void CursorSchedule::PositionSent(std::int64_t now_ms, const CursorPoint& point) {
  position_at_ = now_ms;
  position_ = point;
}

void CursorSchedule::ShapeSent(std::int64_t now_ms, std::uintptr_t shape) {
  shape_at_ = now_ms;
  shape_ = shape;
}

CursorReporter::CursorReporter(Clock& clock, CursorSource& source, std::function<bool(ByteView)> send,
                               std::function<void()> throttle)
    : clock_(clock), source_(source), send_(std::move(send)), throttle_(std::move(throttle)) {}

// Stopping here keeps the thread from running on after the members it uses are gone.
CursorReporter::~CursorReporter() { Stop(); }

void CursorReporter::Start() {
  if (thread_.joinable()) return;
  // Cleared so that a restart after Stop does not end at once.
  stop_.Reset();
  thread_ = std::thread(&CursorReporter::Run, this);
}

void CursorReporter::Stop() {
  // A second call, or a call without an earlier Start, returns here.
  if (!thread_.joinable()) return;
  stop_.Set();
  thread_.join();
}

void CursorReporter::Run() {
  while (!clock_.WaitFor(stop_, kCursorTickMs)) Tick();
}

void CursorReporter::Tick() {
  if (!source_.Capturing()) return;
  if (throttle_) throttle_();
  CursorPoint point;
  if (!source_.PointerPosition(point)) return;
  const std::int64_t now = clock_.NowMs();
  if (schedule_.PositionDue(now, point)) {
    // The wire holds 16-bit coordinates.
    const auto x = static_cast<std::int16_t>(std::clamp<std::int32_t>(point.x, INT16_MIN, INT16_MAX));
    const auto y = static_cast<std::int16_t>(std::clamp<std::int32_t>(point.y, INT16_MIN, INT16_MAX));
    send_(EncodeCursorPosition(x, y));
    schedule_.PositionSent(now, point);
    // A second pacing wait separates the position message from a shape message in the same tick.
    if (throttle_) throttle_();
  }
  const CursorShapeNow shape = source_.CurrentShape(point);
  // Shapes are told apart by handle only, so a standard shape is also resent only when its handle
  // changes or 5 s pass.
  if (!schedule_.ShapeDue(now, shape.handle)) return;
  if (IsStandardCursorId(shape.standard_id)) {
    send_(EncodeCursorStandard(shape.standard_id));
  } else {
    CursorImage image;
    Bytes message;
    // Returning before ShapeSent leaves the shape due, so it is tried again on the next tick.
    if (!source_.ReadShape(shape.handle, image) || !EncodeCursorShape(image, message)) return;
    send_(message);
  }
  schedule_.ShapeSent(now, shape.handle);
}

}  // namespace orv
