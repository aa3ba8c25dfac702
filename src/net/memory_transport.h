#pragma once
// Two transports joined back to back in memory, standing in for the relay
// in tests: what one end writes, the other end reads. The link can lose,
// fail, duplicate, delay and reorder batches, and cut what arrives into
// chunks of random size, all drawn from a seeded generator, with delays
// measured on an injected clock.
//
// Threads: each end has its own receive thread, which makes every callback
// of that end (bytes, write completions), as a socket transport's worker
// does. WriteBatch and SetFaults may be called from any thread. The clock
// must outlive the link; the sinks must stay valid until detached.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/clock.h"
#include "net/transport.h"

namespace orv {

struct LinkFaults {
  double drop = 0;       // share of batches that never arrive (the write still completes)
  double fail = 0;       // share of writes that fail (nothing arrives)
  double duplicate = 0;  // share of batches that arrive twice
  double reorder = 0;    // share of batches held back so that later ones overtake them
  std::int64_t reorder_delay_ms = 20;
  std::int64_t max_delay_ms = 0;  // every batch arrives 0..max later
  std::size_t max_chunk = 0;      // 0: each batch arrives as one chunk; else chunks of 1..max_chunk
};

class MemoryLink {
 public:
  struct Counters {
    std::size_t batches = 0, dropped = 0, failed = 0, duplicated = 0, reordered = 0, chunks = 0;
  };

  MemoryLink(Clock& clock, std::uint32_t seed);
  ~MemoryLink();
  MemoryLink(const MemoryLink&) = delete;
  MemoryLink& operator=(const MemoryLink&) = delete;

  Transport& End(int side);  // 0 or 1
  // Applies to batches written from now on, in both directions.
  void SetFaults(const LinkFaults& faults);
  Counters Stats() const;
  // Ends both receive threads; later writes are refused.
  void Stop();

 private:
  class Endpoint;
  struct Shared;

  std::unique_ptr<Shared> shared_;
  std::unique_ptr<Endpoint> ends_[2];
};

}  // namespace orv
