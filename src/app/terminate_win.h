#pragma once
// The registered window message "ORVTERM": every running instance's session
// windows end the session when they receive it.

namespace orv {

// Registers the message (once per process) and returns its id; 0 on failure.
unsigned RegisterTerminateMessage();
unsigned TerminateMessageId();
// Posts the message, both parameters 0, to every top-level window.
void BroadcastTerminate();

}  // namespace orv
