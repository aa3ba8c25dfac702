#pragma once
// Remote input and special actions reach the shown machine only with the
// user's consent to share: while the gate is held they are dropped before
// anything is injected. Called on the receive thread.
#include <atomic>
#include <cstdint>

#include "base/sharing_gate.h"
#include "session/dispatcher.h"

namespace orv {

// A route that hands a message to `inject` only while `gate` allows it;
// otherwise counts it in `dropped` (may be null) and answers -1 as the
// dispatcher's handled value. The gate and the counter outlive the route.
MessageRoute ConsentRoute(const SharingGate& gate, MessageRoute inject, std::atomic<std::int64_t>* dropped);

}  // namespace orv
