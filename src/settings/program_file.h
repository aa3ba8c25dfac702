#pragma once
// Read-only access to whole files without copying them: the program file that
// carries items and blocks can be large (a self-playing recording), so it is
// mapped rather than read into memory. Defined per platform
// (program_file_win.cpp, program_file_posix.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/byte_io.h"

namespace orv {

// A whole file mapped for reading; the file is opened shared for reading and
// writing. Move-only; the bytes stay valid until the view is destroyed. A view
// is used by one thread at a time.
// The platform's hold on a mapping (the view on Windows, the mapped range
// on POSIX); destroying it unmaps the bytes.
class FileMapping {
 public:
  virtual ~FileMapping() = default;
};

class FileView {
 public:
  // A failed open gives a view that is not Ok() and has no bytes.
  static FileView Open(const std::string& path);

  FileView() = default;
  FileView(FileView&& other) noexcept;
  FileView& operator=(FileView&& other) noexcept;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  ~FileView();

  bool Ok() const { return ok_; }
  ByteView Data() const { return ByteView(data_, size_); }

 private:
  void Release();

  std::unique_ptr<FileMapping> mapping_;  // null for an empty file
  const std::uint8_t* data_ = nullptr;    // the mapped bytes
  std::size_t size_ = 0;
  bool ok_ = false;
};

// The full path of the running program's file (empty when unknown).
std::string OwnProgramPath();

}  // namespace orv
