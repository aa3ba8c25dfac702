#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "settings/program_file.h"

namespace orv {
namespace {

class MappedRange final : public FileMapping {
 public:
  MappedRange(void* address, std::size_t size) : address_(address), size_(size) {}
  ~MappedRange() override { munmap(address_, size_); }
  MappedRange(const MappedRange&) = delete;
  MappedRange& operator=(const MappedRange&) = delete;

 private:
  void* const address_;
  const std::size_t size_;
};

}  // namespace

FileView FileView::Open(const std::string& path) {
  FileView view;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return view;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (info.st_size == 0) {
      view.ok_ = true;
    } else {
      const auto size = static_cast<std::size_t>(info.st_size);
      void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped != MAP_FAILED) {
        view.mapping_ = std::make_unique<MappedRange>(mapped, size);
        view.data_ = static_cast<const std::uint8_t*>(mapped);
        view.size_ = size;
        view.ok_ = true;
      }
    }
  }
  close(fd);
  return view;
}

std::string OwnProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(path)) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace orv
