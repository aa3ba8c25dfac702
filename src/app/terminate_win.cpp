#include "app/terminate_win.h"

#include <windows.h>

#include <atomic>

#include "base/trace.h"

namespace orv {

namespace {
std::atomic<unsigned> g_terminate_message{0};
}

unsigned RegisterTerminateMessage() {
  const unsigned id = RegisterWindowMessageA("ORVTERM");
  g_terminate_message = id;
  return id;
}

unsigned TerminateMessageId() { return g_terminate_message; }

void BroadcastTerminate() {
  const unsigned id = TerminateMessageId() ? TerminateMessageId() : RegisterTerminateMessage();
  if (id == 0) return;
  // Posting (not sending) so that a hung instance cannot stall this one.
  PostMessageA(HWND_BROADCAST, id, 0, 0);
  Trace("terminate: ORVTERM posted to all top-level windows");
}

}  // namespace orv
