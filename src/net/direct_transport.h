#pragma once
// The frame stream over direct relay connections: one long-lived reading
// connection (kReadFrames) whose bytes go to the sink, and write exchanges
// (kSendFrames) that carry one batch each and complete when the relay's
// short reply arrived. Windows drives them with a completion port and one
// worker thread; POSIX with one poll thread. Either way every sink call
// comes on that one thread.
//
// Failures go through the manager's reconnect policy: a lost reading
// connection is replaced while the policy agrees; a failed write closes the
// reading connection too (both directions reconnect) and reports
// OnWriteFailed, so that the delivery window writes the batch again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "net/connection_manager.h"
#include "net/transport.h"
#include "wire/session_requests.h"

namespace orv {

class DirectTransport : public Transport {
 public:
  // Ends the worker thread; no sink call follows. Idempotent.
  virtual void Stop() = 0;
};

// What the HTTP tunnel's frame stream reports. Every callback runs on one of
// the stream's own threads and must not wait for a write of this stream
// (post the news to the frame layer's thread instead).
struct FrameStreamCallbacks {
  // The batch of the last WriteBatch went through (OnWriteCompleted).
  std::function<void()> written;
  // The batch did not: write it again (OnWriteFailed).
  std::function<void()> failed;
  // Counters of received and sent bytes (may be empty).
  std::function<void(std::size_t)> received;
  std::function<void(std::size_t)> sent;
};

// The frame stream through the HTTP tunnel (port 80): a read thread that
// repeats a GET and a send thread that posts one batch at a time. Only the
// Windows program has one; the transport drives it for HTTP connections.
// Threads: every member may be called from any thread.
class TunnelFrameStream {
 public:
  // Delivers one GET body (possibly empty) on the read thread and returns
  // when the consumer has taken it; the next GET starts after that. It must
  // return once the consumer stops, or Stop waits for it.
  using Deliver = std::function<void(ByteView chunk)>;

  virtual ~TunnelFrameStream() = default;
  // Starts the read thread (once). False when it runs already or after Stop.
  virtual bool StartReading(Deliver deliver) = 0;
  // Copies the batch for the send thread. True: exactly one of written /
  // failed follows (none after Stop). False: nothing follows.
  virtual bool WriteBatch(ByteView batch) = 0;
  // Wakes and joins both threads; no callback follows. Idempotent.
  virtual void Stop() = 0;
};

// Builds the tunnel's frame stream around the transport's callbacks.
using TunnelStreamMaker = std::function<std::unique_ptr<TunnelFrameStream>(FrameStreamCallbacks callbacks)>;

// `identity` gives the current session numbers and own id for the request
// headers (read at every request). The worker starts at once. With
// `http_stream` (Windows only; POSIX has no HTTP) the frames of HTTP
// connections travel through the stream it makes; its Stop comes first in
// the transport's.
std::unique_ptr<DirectTransport> MakeDirectTransport(ConnectionManager& manager,
                                                     std::function<SessionIdentity()> identity,
                                                     TunnelStreamMaker http_stream = {});

}  // namespace orv
