#pragma once
// The end request any layer may raise: the relay closed the session, the
// connection is lost, the last partner left, nothing arrived for too long.
// It marks the session ended, keeps the reasons, and asks a running session
// loop to shut down.
//
// Threads: any thread except the main thread while it runs a session loop
// (the request waits until the loop took it, at most one poll period).

#include <cstdint>
#include <string_view>

namespace orv {

inline constexpr std::int32_t kEndRelayClosed = 1;
inline constexpr std::int32_t kEndConnectionFailed = 2;
inline constexpr std::int32_t kEndAllReasons = -1;

void EndSession(std::int32_t reason_bits, std::string_view text);
bool SessionEnded();
std::int32_t EndReasons();
// Back to the state at process start (tests).
void ResetSessionEnd();

}  // namespace orv
