#pragma once
// The byte mover beneath the frame layer: it writes batches of frames to
// the relay and delivers everything the relay sends to this participant.
// The platform implementations (completion-port sockets and the HTTP tunnel
// on Windows, sockets on POSIX) and the in-memory test transport all serve
// this interface.

#include <cstddef>

#include "base/byte_io.h"

namespace orv {

// Where a transport reports. Every call comes on the transport's one
// receive thread, one call at a time; none comes from inside a Transport
// member function.
class TransportSink {
 public:
  // A chunk read from the relay connection, in arrival order. Chunks are cut
  // anywhere: a frame may span several, and one chunk may hold many.
  virtual void OnTransportBytes(ByteView chunk) = 0;
  // The batch of the last WriteBatch was written completely (the transport
  // has already told its reconnect policy that the link works).
  virtual void OnWriteCompleted() = 0;
  // The batch of the last WriteBatch could not be written and the link was
  // closed (the transport has already tried to reconnect); the same bytes
  // are to be written again.
  virtual void OnWriteFailed() = 0;

 protected:
  ~TransportSink() = default;
};

// Threads: WriteBatch and UsesHttpTunnel may be called from any thread.
// Connecting, reconnecting and the request channel are the transport's own
// business and do not appear here.
class Transport {
 public:
  virtual ~Transport() = default;

  // Attaches the sink that receives every later callback. Setting nullptr
  // detaches: it returns once no callback into the old sink is running, and
  // none follows. Never called from the transport's receive thread.
  virtual void SetSink(TransportSink* sink) = 0;
  // Opens the reading connection; chunks then flow to the sink.
  virtual bool BeginReading() = 0;
  // Starts writing one batch (the bytes are copied). True: exactly one of
  // OnWriteCompleted / OnWriteFailed follows. False: the write could not be
  // started and nothing follows. The caller keeps at most one batch in
  // flight.
  virtual bool WriteBatch(ByteView batch) = 0;
  // True while frames travel through the HTTP tunnel (port 80), which
  // acknowledges in larger steps.
  virtual bool UsesHttpTunnel() const = 0;
};

}  // namespace orv
