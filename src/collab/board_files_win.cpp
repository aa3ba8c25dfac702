// The board's local files on Windows: paths in the program's code page as
// the file dialogs give them; only disk files are read, and a download is
// written to a temporary file in the destination's folder that replaces
// the destination when complete.
#include <windows.h>

#include <algorithm>
#include <string>

#include "base/scoped_handle_win.h"
#include "collab/file_board.h"

namespace orv {
namespace {

// Turns a Win32 error code into the system's message text with trailing CR, LF and spaces
// stripped; when the system has no text for the code, the result is "error " followed by the code
// in decimal.
std::string Described(DWORD code) {
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
  std::string out(text, length);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out.empty() ? "error " + std::to_string(code) : out;
}

// Owns the open temporary file and its path; unless Commit succeeded, destruction closes and
// deletes the temporary file, so a download that fails or is abandoned leaves the destination as
// it was.
class WinWriter final : public BoardFileWriter {
 public:
  WinWriter(ScopedKernelHandle file, std::string temp, std::string destination)
      : file_(std::move(file)), temp_(std::move(temp)), destination_(std::move(destination)) {}
  ~WinWriter() override {
    if (committed_) return;
    // The handle is closed first: the temporary file was opened without sharing, so deleting it
    // while it is still open would fail.
    file_.Reset();
    DeleteFileA(temp_.c_str());
  }

  bool Write(ByteView data, std::string& error) override {
    while (!data.empty()) {
      // Writes at most 1 MiB per call so the length fits a DWORD. A call that reports zero bytes
      // written counts as an error, so the loop cannot spin without progress.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 20));
      DWORD wrote = 0;
      if (!WriteFile(file_.Get(), data.data(), chunk, &wrote, nullptr) || wrote == 0) {
        error = Described(GetLastError());
        return false;
      }
      data = data.subspan(wrote);
    }
    return true;
  }

  bool Commit(std::string& error) override {
    // The file must be closed before it can be moved. A failed move leaves committed_ false, so
    // the destructor still removes the temporary file.
    file_.Reset();
    if (!MoveFileExA(temp_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
      error = Described(GetLastError());
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  ScopedKernelHandle file_;
  std::string temp_, destination_;
  bool committed_ = false;
};

class WinBoardFiles final : public BoardFiles {
 public:
  // Content is read in 64 KiB blocks until ReadFile reports zero bytes; for example, a 70,000-byte
  // file takes reads of 65,536 and 4,464 bytes. `out` is cleared only after the size check passes,
  // and it may hold part of the file when a later read fails.
  BoardRead ReadWhole(std::string_view path, std::size_t max_size, Bytes& out, std::string& error) override {
    ScopedKernelHandle file = OwnFileHandle(CreateFileA(std::string(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      error = Described(GetLastError());
      return BoardRead::kOpenFailed;
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
      error = "not a disk file";
      return BoardRead::kOpenFailed;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size)) {
      error = Described(GetLastError());
      return BoardRead::kReadFailed;
    }
    // No error text is set for kTooLarge; a negative size is treated the same way.
    if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > max_size) return BoardRead::kTooLarge;
    out.clear();
    out.reserve(static_cast<std::size_t>(size.QuadPart));
    std::uint8_t buffer[65536];
    while (true) {
      DWORD got = 0;
      if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
        error = Described(GetLastError());
        return BoardRead::kReadFailed;
      }
      if (got == 0) return BoardRead::kRead;
      // Checked again because the file may have grown after its size was taken.
      if (out.size() + got > max_size) return BoardRead::kTooLarge;
      out.insert(out.end(), buffer, buffer + got);
    }
  }

  std::unique_ptr<BoardFileWriter> CreateReplacing(std::string_view destination, std::string& error) override {
    const std::string path(destination);
    // The folder keeps its final separator: "C:\d\x.bin" gives "C:\d\". A bare file name uses ".",
    // the current folder.
    const std::size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char temp[MAX_PATH] = {};
    // Creates the empty file, under a name of its own, in the folder.
    if (!GetTempFileNameA(folder.c_str(), "orv", 0, temp)) {
      error = Described(GetLastError());
      return nullptr;
    }
    // TRUNCATE_EXISTING works because GetTempFileNameA already created the file; share mode 0
    // keeps others out while it is written.
    ScopedKernelHandle file =
        OwnFileHandle(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      error = Described(GetLastError());
      // The empty file made above is removed so that a failure leaves nothing behind.
      DeleteFileA(temp);
      return nullptr;
    }
    return std::make_unique<WinWriter>(std::move(file), temp, path);
  }
};

}  // namespace

// The only way to obtain the Windows implementation.
std::unique_ptr<BoardFiles> MakeBoardFiles() { return std::make_unique<WinBoardFiles>(); }

}  // namespace orv
