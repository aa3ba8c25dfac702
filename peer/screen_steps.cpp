/*
 * Plays the screen-related script steps against a PeerHost. Each verb parses its arguments, then
 * either waits through WaitForStep or reads the host's received screen, and reports one result or
 * error line. waited_generation_ remembers the last screen that wait-screen returned, so the next
 * wait needs a newer one. update_mark_ is reset after every step, so wait-updates counts only
 * updates that arrive later.
 */
#include "screen_steps.h"

#include <algorithm>
#include <fstream>

#include "base/png_writer.h"
#include "screen/screen_messages.h"

namespace orv {
namespace {

constexpr std::int64_t kDefaultWaitSeconds = 60;
// A screenshot of the largest screen a ScreenInfo may announce, with room
// for the PPM header.
constexpr std::uint64_t kMaxShotBytes = static_cast<std::uint64_t>(kMaxScreenPixels) * 3 + 4096;

// Formats the owner, size and depth as "OWNER WxH DEPTH", for example "0 1920x1080 16". The
// screen-ready, snapshot and converted lines use this form.
std::string Describe(const ScreenAbout& about) {
  return std::to_string(about.owner) + " " + std::to_string(about.width) + "x" + std::to_string(about.height) + " " +
         std::to_string(about.depth);
}

bool ReadShot(const std::string& path, Bytes& bytes, std::string& error) {
  // Opening at the end lets tellg give the file size. A negative size, or one above kMaxShotBytes,
  // is refused before any buffer is allocated.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxShotBytes) {
    error = path + " is too large";
    return false;
  }
  in.seekg(0);
  bytes.resize(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace

bool ScreenSteps::Handles(const std::string& verb) {
  return verb == "view" || verb == "wait-screen" || verb == "wait-updates" || verb == "wait-still" ||
         verb == "snapshot" || verb == "convert-screenshot";
}

// A missing argument leaves owner at -1, which passes through as "no owner given". A value that
// does not parse, or is not below kScreenSlots, is reported and fails the step.
bool ScreenSteps::Owner(const PeerStep& step, std::size_t index, std::int32_t& owner) {
  owner = -1;
  if (index >= step.args.size()) return true;
  std::uint32_t value = 0;
  if (!ParseStepNumber(step.args[index], value) || value >= static_cast<std::uint32_t>(kScreenSlots)) {
    out_.Line("error bad screen owner " + step.args[index]);
    return false;
  }
  owner = static_cast<std::int32_t>(value);
  return true;
}

bool ScreenSteps::Play(const PeerStep& step) {
  const std::string& verb = step.verb;
  std::uint32_t number = 0;
  std::int32_t owner = -1;
  bool ok = true;
  if (verb == "view") {
    host_.View();
  } else if (verb == "wait-screen") {
    ok = WaitScreen(StepSeconds(step, 0, kDefaultWaitSeconds));
  } else if (verb == "wait-updates" || verb == "wait-still") {
    if (!ParseStepNumber(step.args[0], number)) {
      out_.Line("error " + verb + " needs a number, not " + step.args[0]);
      return false;
    }
    const std::int64_t seconds = StepSeconds(step, 1, kDefaultWaitSeconds);
    ok = verb == "wait-updates" ? WaitUpdates(number, seconds) : WaitStill(number, seconds);
  } else if (verb == "snapshot") {
    ok = Owner(step, 1, owner) && Snapshot(step.args[0], owner);
  } else if (verb == "convert-screenshot") {
    ok = Owner(step, 2, owner) && ConvertScreenshot(step.args[0], step.args[1], owner);
  }
  // Every step, whether it succeeded or failed, ends by resetting the update mark. A following
  // wait-updates therefore counts only updates that arrive after this step.
  MarkUpdates();
  return ok;
}

bool ScreenSteps::WaitScreen(std::int64_t seconds) {
  ScreenAbout about;
  if (!WaitForStep(clock_, out_, "wait-screen", seconds,
                   [&] { return host_.Screen().CompleteScreen(waited_generation_, about); })) {
    return false;
  }
  waited_generation_ = about.generation;
  out_.Line("screen-ready " + Describe(about));
  return true;
}

bool ScreenSteps::WaitUpdates(std::uint32_t count, std::int64_t seconds) {
  // Counts the updates since update_mark_. For example, a mark of 10 and an Updates() of 13 give
  // 3, which satisfies "wait-updates 3".
  const auto arrived = [&] { return host_.Screen().Updates() - update_mark_; };
  if (!WaitForStep(clock_, out_, "wait-updates", seconds, [&] { return arrived() >= count; })) return false;
  out_.Line("updates " + std::to_string(arrived()));
  return true;
}

bool ScreenSteps::WaitStill(std::int64_t quiet_ms, std::int64_t seconds) {
  const std::int64_t start = clock_.NowMs();
  // Quiet time counts from the later of the step's start and the last screen message, so silence
  // before the step does not count. With quiet_ms 500, a message 2 s before the step still makes
  // the step wait 500 ms.
  const auto quiet_since = [&] { return std::max(start, host_.Screen().LastMessageMs()); };
  if (!WaitForStep(clock_, out_, "wait-still", seconds, [&] { return clock_.NowMs() - quiet_since() >= quiet_ms; })) {
    return false;
  }
  out_.Line("screen-still");
  return true;
}

bool ScreenSteps::Snapshot(const std::string& path, std::int32_t owner) {
  RgbImage picture;
  ScreenAbout about;
  if (!host_.Screen().Picture(owner, picture, about)) {
    out_.Line("error snapshot: no screen");
    return false;
  }
  if (!WritePngFile(path, picture.width, picture.height, picture.pixels)) {
    out_.Line("error snapshot: cannot write " + path);
    return false;
  }
  out_.Line("snapshot " + path + " " + Describe(about));
  return true;
}

bool ScreenSteps::ConvertScreenshot(const std::string& in, const std::string& out, std::int32_t owner) {
  Bytes file;
  RgbImage shot, converted;
  ScreenAbout about;
  std::string error;
  // Each stage writes its own message into `error`, and the first failure stops the chain, so the
  // line names the stage that failed.
  if (!ReadShot(in, file, error) || !ParsePpm(file, shot, error) ||
      !host_.Screen().ConvertShot(owner, shot, converted, about, error)) {
    out_.Line("error convert-screenshot: " + error);
    return false;
  }
  if (!WritePngFile(out, converted.width, converted.height, converted.pixels)) {
    out_.Line("error convert-screenshot: cannot write " + out);
    return false;
  }
  out_.Line("converted " + out + " " + Describe(about));
  return true;
}

}  // namespace orv
