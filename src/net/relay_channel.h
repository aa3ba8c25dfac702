#pragma once
// The relay's request channel as the session protocol sees it: pooled
// connections and synchronous request/answer exchanges over them.
//
// Threads: any thread; each thread uses the connections it holds a lease
// on.

#include <cstddef>

#include "base/byte_io.h"
#include "net/connection_pool.h"

namespace orv {

class RelayChannel {
 public:
  virtual ~RelayChannel() = default;

  // A connection for the caller until the lease ends; waits while none is
  // free.
  [[nodiscard]] virtual ConnectionLease AcquireConnection() = 0;
  // One exchange on `connection` (connecting or reconnecting it as needed).
  // The request starts with its 16-bit operation code and is coded when its
  // code and length ask for it; the answer is decoded likewise. With
  // variable_length the answer carries its total length in its second
  // 32-bit word. True with `answer` holding at most answer_length bytes (for
  // a variable-length answer: its own length, which must not exceed
  // answer_length); false when the exchange failed.
  virtual bool RequestAnswer(Connection& connection, ByteView request, std::size_t answer_length, Bytes& answer,
                             ByteView extra_body = {}, bool variable_length = false) = 0;

  // Makes a blocked exchange on `connection` (held by another thread) fail
  // at once, and every later one on it until its lease ends: the way
  // session threads are woken when they must stop.
  virtual void Interrupt(Connection& connection) = 0;

  // One exchange on a connection leased for it.
  bool Exchange(ByteView request, std::size_t answer_length, Bytes& answer, ByteView extra_body = {},
                bool variable_length = false) {
    const ConnectionLease connection = AcquireConnection();
    return RequestAnswer(*connection, request, answer_length, answer, extra_body, variable_length);
  }
};

}  // namespace orv
