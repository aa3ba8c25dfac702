#pragma once
// A growable byte buffer with its own lock: the receive buffer of the frame
// stream, the reassembly buffers of messages, the in-memory transfer log.
//
// Threads: every member locks the buffer, so any thread may call any member.
// Visit() runs its function under the lock; that function must not call back
// into the same buffer.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "base/byte_io.h"

namespace orv {

class ByteBuffer {
 public:
  // The buffer starts with room for initial_size bytes and grows by at least
  // growth_step (and by half its size once that is more, so that a large
  // message is not copied over and over). It never holds more than max_size.
  ByteBuffer(std::size_t initial_size, std::size_t growth_step, std::size_t max_size);
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Appends all of `bytes`, or nothing (false) when that would pass max_size
  // or the memory cannot be had.
  bool Append(ByteView bytes);
  // Removes the first `count` bytes (all of them when count is larger).
  void ConsumePrefix(std::size_t count);
  // Empty, back to the initial room.
  void Reset();
  // Moves the content out and leaves the buffer reset.
  Bytes TakeAll();
  std::size_t Size() const;

  template <typename Function>
  decltype(auto) Visit(Function&& function) {
    std::lock_guard<std::mutex> hold(lock_);
    return function(std::span<std::uint8_t>(data_.data(), data_.size()));
  }

 private:
  void ReserveFor(std::size_t needed);
  void KeepInitialRoom();

  const std::size_t initial_size_;
  const std::size_t growth_step_;
  const std::size_t max_size_;
  mutable std::mutex lock_;
  Bytes data_;
};

}  // namespace orv
