#include "base/byte_buffer.h"

#include <algorithm>
#include <new>

namespace orv {

ByteBuffer::ByteBuffer(std::size_t initial_size, std::size_t growth_step, std::size_t max_size)
    : initial_size_(std::min(initial_size, max_size)),
      growth_step_(std::max<std::size_t>(growth_step, 1)),
      max_size_(max_size) {
  KeepInitialRoom();
}

// The initial room is only a head start: without it the buffer still works.
void ByteBuffer::KeepInitialRoom() {
  try {
    data_.reserve(initial_size_);
  } catch (const std::bad_alloc&) {}
}

void ByteBuffer::ReserveFor(std::size_t needed) {
  const std::size_t room = data_.capacity();
  if (needed <= room) return;
  const std::size_t step = std::max(growth_step_, room / 2);
  const std::size_t stepped = room + (needed - room + step - 1) / step * step;
  data_.reserve(std::min(stepped, max_size_));
}

bool ByteBuffer::Append(ByteView bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  if (bytes.size() > max_size_ - data_.size()) return false;
  // Sizes here come from outside; memory that cannot be had is a refused
  // append, never an exception on the thread that receives.
  try {
    ReserveFor(data_.size() + bytes.size());
    data_.insert(data_.end(), bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ByteBuffer::ConsumePrefix(std::size_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(std::min(count, data_.size())));
}

void ByteBuffer::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  Bytes().swap(data_);
  KeepInitialRoom();
}

Bytes ByteBuffer::TakeAll() {
  std::lock_guard<std::mutex> hold(lock_);
  Bytes taken;
  data_.swap(taken);
  KeepInitialRoom();
  return taken;
}

std::size_t ByteBuffer::Size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return data_.size();
}

}  // namespace orv
