#include "settings/program_file.h"

#include <utility>

namespace orv {

FileView::FileView(FileView&& other) noexcept
    : mapping_(std::move(other.mapping_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      ok_(std::exchange(other.ok_, false)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this != &other) {
    Release();
    mapping_ = std::move(other.mapping_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    ok_ = std::exchange(other.ok_, false);
  }
  return *this;
}

FileView::~FileView() { Release(); }

void FileView::Release() {
  mapping_.reset();
  data_ = nullptr;
  size_ = 0;
  ok_ = false;
}

}  // namespace orv
