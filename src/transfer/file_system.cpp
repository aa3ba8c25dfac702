/*
 * Converts between file times and POSIX times, and tries to make each folder along a path.
 */
#include "transfer/file_system.h"

namespace orv {
namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600;

}  // namespace

std::int64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
  // 0 seconds and 0 ns give 11644473600 * 10000000 ticks; nanoseconds below 100 are dropped.
  return (seconds + kEpochDifference) * kTicksPerSecond + nanoseconds / 100;
}

void UnixFromFileTime(std::int64_t file_time, std::int64_t& seconds, std::int64_t& nanoseconds) {
  std::int64_t ticks = file_time % kTicksPerSecond;
  std::int64_t whole = file_time / kTicksPerSecond;
  // Division truncates toward zero, so file time -1 gives ticks -1. This turns it into 9999999
  // ticks of the second before, which keeps nanoseconds from 0 to 999999900.
  if (ticks < 0) {
    ticks += kTicksPerSecond;
    whole -= 1;
  }
  seconds = whole - kEpochDifference;
  nanoseconds = ticks * 100;
}

std::string CreateFolders(FileSystem& files, std::string_view path) {
  std::string error;
  for (std::size_t at = path.find('\\'); at != std::string_view::npos; at = path.find('\\', at + 1)) {
    error.clear();
    files.MakeFolder(path.substr(0, at), error);
  }
  return error;
}

}  // namespace orv
