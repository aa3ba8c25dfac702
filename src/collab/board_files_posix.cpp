// The board's local files on this machine (the scripted participant's and
// the tests'): plain paths, a temporary file beside the destination renamed
// over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "collab/file_board.h"

namespace orv {
namespace {

std::string Described(int error) { return std::strerror(error); }

// Owns a POSIX file descriptor and closes it on destruction unless it is negative or was released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

class PosixWriter final : public BoardFileWriter {
 public:
  PosixWriter(int fd, std::string temp, std::string destination)
      : fd_(fd), temp_(std::move(temp)), destination_(std::move(destination)) {}
  // The temporary file is removed unless Commit succeeded, which also covers a failed close or
  // rename.
  ~PosixWriter() override {
    if (fd_.Get() >= 0 || !committed_) unlink(temp_.c_str());
  }

  bool Write(ByteView data, std::string& error) override {
    while (!data.empty()) {
      // write may store fewer bytes than asked, so the loop goes on with the rest and retries
      // after a signal interruption.
      const ssize_t wrote = write(fd_.Get(), data.data(), data.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        error = Described(errno);
        return false;
      }
      data = data.subspan(static_cast<std::size_t>(wrote));
    }
    return true;
  }

  bool Commit(std::string& error) override {
    // The descriptor is released before closing so that the destructor never closes it a second
    // time. rename then replaces the destination in one step.
    if (close(fd_.Release()) != 0 || rename(temp_.c_str(), destination_.c_str()) != 0) {
      error = Described(errno);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  Descriptor fd_;
  std::string temp_, destination_;
  bool committed_ = false;
};

class PosixBoardFiles final : public BoardFiles {
 public:
  BoardRead ReadWhole(std::string_view path, std::size_t max_size, Bytes& out, std::string& error) override {
    // O_CLOEXEC keeps the descriptor from leaking into child processes.
    Descriptor fd(open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status = {};
    if (fd.Get() < 0 || fstat(fd.Get(), &status) != 0) {
      error = Described(errno);
      return BoardRead::kOpenFailed;
    }
    if (!S_ISREG(status.st_mode)) {
      error = "not a regular file";
      return BoardRead::kOpenFailed;
    }
    // The size reported at open time is checked first, so an oversized file is rejected before
    // anything is read.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > max_size) return BoardRead::kTooLarge;
    out.clear();
    out.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t buffer[65536];
    while (true) {
      const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = Described(errno);
        return BoardRead::kReadFailed;
      }
      if (got == 0) return BoardRead::kRead;
      // The file can grow after fstat, so the limit is checked again for each chunk read.
      if (out.size() + static_cast<std::size_t>(got) > max_size) return BoardRead::kTooLarge;
      out.insert(out.end(), buffer, buffer + got);
    }
  }

  std::unique_ptr<BoardFileWriter> CreateReplacing(std::string_view destination, std::string& error) override {
    // mkstemp replaces the six X's with unique characters. Because the file sits beside the
    // destination, the later rename stays within one directory.
    std::string temp = std::string(destination) + ".partXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
      error = Described(errno);
      return nullptr;
    }
    return std::make_unique<PosixWriter>(fd, std::move(temp), std::string(destination));
  }
};

}  // namespace

// Each call returns a new, independent instance of the POSIX implementation.
std::unique_ptr<BoardFiles> MakeBoardFiles() { return std::make_unique<PosixBoardFiles>(); }

}  // namespace orv
