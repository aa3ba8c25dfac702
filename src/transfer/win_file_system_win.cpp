#include "transfer/win_file_system_win.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "base/system_error_win.h"
#include "base/text_util.h"
#include "transfer/path_rules.h"
#include "transfer/transfer_messages.h"

namespace orv {
namespace {

// At most this much per ReadFile or WriteFile call, whatever a caller asks.
constexpr std::size_t kMaxIo = std::size_t{1} << 20;
constexpr int kTempTries = 100;
// Reparse tags of this kind stand for another name: junctions, symbolic
// links (the system's IsReparseTagNameSurrogate).
constexpr DWORD kNameSurrogateTag = 0x20000000;

std::int64_t Join(DWORD high, DWORD low) { return static_cast<std::int64_t>((std::uint64_t{high} << 32) | low); }

// A path as the calls take it: "\" separators, no "\" at the end except at
// a drive root.
std::string Normalized(std::string_view raw) {
  std::string path = WithBackslashes(raw);
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// Where a path's own names begin: after "C:\" or "\\server\share\".
std::size_t FirstName(std::string_view path) {
  if (!path.starts_with("\\\\")) return std::min<std::size_t>(3, path.size());
  const std::size_t server_end = path.find('\\', 2);
  if (server_end == std::string_view::npos) return path.size();
  const std::size_t share_end = path.find('\\', server_end + 1);
  return share_end == std::string_view::npos ? path.size() : share_end + 1;
}

// A drive root or a share: no entry of a folder, so not found by a search.
bool IsRootPath(std::string_view path) { return FirstName(path) >= path.size(); }

// `data` must have been cleared before the search filled it: a system that
// gives no tag (Wine) leaves it alone, and gets the careful answer.
bool IsLinkEntry(const WIN32_FIND_DATAA& data) {
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return data.dwReserved0 == 0 || (data.dwReserved0 & kNameSurrogateTag) != 0;
}

// The attributes as FileStatus carries them: the reparse bit only for a
// link (see the header).
std::uint32_t AttributesOf(const WIN32_FIND_DATAA& data) {
  std::uint32_t attributes = data.dwFileAttributes;
  if (!IsLinkEntry(data)) attributes &= ~static_cast<std::uint32_t>(FILE_ATTRIBUTE_REPARSE_POINT);
  return attributes;
}

FileStatus StatusOf(const WIN32_FIND_DATAA& data) {
  FileStatus status;
  status.attributes = AttributesOf(data);
  if (!status.IsFolder()) status.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
  status.time = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  return status;
}

bool SameName(std::string_view a, std::string_view b) {
  return !b.empty() && CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                                      b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

// The entry of a folder that `path` names, as a listing shows it: a link as
// itself. Asked with a pattern, so that the folder is searched like a
// listing; a search for one exact name may report what a link leads to
// instead (Wine does). `path` is normalized, no root, and holds no
// wildcard (the rules refuse them).
bool FindEntry(const std::string& path, WIN32_FIND_DATAA& data, DWORD& error) {
  const std::string_view name = std::string_view(path).substr(path.rfind('\\') + 1);
  std::string pattern = path;
  pattern.back() = '?';
  data = {};
  const ScopedFind search(FindFirstFileA(pattern.c_str(), &data));
  if (!search) {
    error = GetLastError();
    return false;
  }
  while (!SameName(data.cFileName, name) && !SameName(data.cAlternateFileName, name)) {
    data = {};
    if (!FindNextFileA(search.Get(), &data)) {
      error = ERROR_FILE_NOT_FOUND;
      return false;
    }
  }
  return true;
}

// A handle to a regular file on a disk, not a pipe, console or device.
bool IsDiskFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Fail(DWORD code, std::string& error) {
  error = SystemErrorText(code);
  return false;
}

// Fail for the calls that hand out a file.
std::nullptr_t NoFile(DWORD code, std::string& error) {
  error = SystemErrorText(code);
  return nullptr;
}

class WinReadable final : public ReadableFile {
 public:
  explicit WinReadable(ScopedKernelHandle file) : file_(std::move(file)) {}

  bool Read(std::span<std::uint8_t> into, std::size_t& got, std::string& error) override {
    got = 0;
    DWORD read = 0;
    const auto want = static_cast<DWORD>(std::min(into.size(), kMaxIo));
    if (!ReadFile(file_.Get(), into.data(), want, &read, nullptr)) return Fail(GetLastError(), error);
    got = read;
    return true;
  }

 private:
  ScopedKernelHandle file_;
};

class WinWritable final : public WritableFile {
 public:
  WinWritable(ScopedKernelHandle file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  const std::string& Path() const override { return path_; }

  bool WriteAt(std::int64_t offset, ByteView data, std::string& error) override {
    if (!file_) return Fail(ERROR_INVALID_HANDLE, error);
    if (offset < 0) return Fail(ERROR_NEGATIVE_SEEK, error);
    while (!data.empty()) {
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
      at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
      DWORD written = 0;
      const auto piece = static_cast<DWORD>(std::min(data.size(), kMaxIo));
      if (!WriteFile(file_.Get(), data.data(), piece, &written, &at)) return Fail(GetLastError(), error);
      if (written == 0) return Fail(ERROR_WRITE_FAULT, error);
      data = data.subspan(written);
      offset += written;
    }
    return true;
  }

  bool SetSize(std::int64_t size, std::string& error) override {
    if (!file_) return Fail(ERROR_INVALID_HANDLE, error);
    if (size < 0) return Fail(ERROR_NEGATIVE_SEEK, error);
    LARGE_INTEGER at;
    at.QuadPart = size;
    if (!SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.Get())) {
      return Fail(GetLastError(), error);
    }
    return true;
  }

  bool SetTime(std::int64_t file_time, std::string& error) override {
    if (!file_) return Fail(ERROR_INVALID_HANDLE, error);
    if (file_time < 0) return Fail(ERROR_INVALID_PARAMETER, error);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(file_time));
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(file_time) >> 32);
    if (!SetFileTime(file_.Get(), nullptr, nullptr, &time)) return Fail(GetLastError(), error);
    return true;
  }

  bool Close(std::string& error) override {
    if (!file_) return Fail(ERROR_INVALID_HANDLE, error);
    // Closed here rather than by the owner, so that a failure to flush the
    // last data is seen.
    if (!CloseHandle(file_.Release())) return Fail(GetLastError(), error);
    return true;
  }

 private:
  ScopedKernelHandle file_;
  std::string path_;
};

std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return Normalized(path);
}

class WinFileSystem final : public FileSystem {
 public:
  WinFileSystem()
      : desktop_(SpecialFolder(CSIDL_DESKTOPDIRECTORY)),
        documents_(SpecialFolder(CSIDL_PERSONAL)),
        temp_prefix_("~orv" + std::to_string(GetCurrentProcessId() % 10000) + "_") {
    // A special folder on a share is the one place a peer may name one.
    for (const std::string* folder : {&desktop_, &documents_}) {
      if (folder->starts_with("\\\\")) unc_roots_.push_back(*folder);
    }
  }

  bool ListRoots(std::vector<FolderItem>& out, std::string& error) override {
    out.clear();
    const DWORD drives = GetLogicalDrives();
    if (drives == 0) return Fail(GetLastError(), error);
    for (int i = 0; i < 26; ++i) {
      if ((drives & (DWORD{1} << i)) == 0) continue;
      const char letter = static_cast<char>('A' + i);
      const char root[4] = {letter, ':', '\\', '\0'};
      FolderItem drive;
      drive.name = root;
      drive.kind = static_cast<std::int32_t>(GetDriveTypeA(root));
      drive.status.attributes = static_cast<std::uint32_t>(drive.kind);
      // Floppy drives by their letters, as users know them; asking the
      // drive itself could spin a floppy up.
      if (letter <= 'B') drive.description = "Disk drive";
      out.push_back(std::move(drive));
    }
    const std::pair<const std::string*, std::int32_t> special[] = {{&desktop_, kDesktopKind},
                                                                   {&documents_, kDocumentsKind}};
    for (const auto& [path, kind] : special) {
      if (path->empty()) continue;
      FolderItem folder;
      folder.name = *path;
      folder.kind = kind;
      std::string ignored;
      // Where the system keeps it as a link, it is still the user's folder.
      if (!Stat(*path, folder.status, ignored)) folder.status.attributes = kAttributeFolder;
      folder.status.attributes &= ~kAttributeReparsePoint;
      out.push_back(std::move(folder));
    }
    return true;
  }

  bool ListFolder(std::string_view folder, std::size_t max_entries, std::vector<FolderItem>& out,
                  std::string& error) override {
    out.clear();
    std::string path;
    if (!Check(folder, path, error)) return false;
    if (!IsRootPath(path)) {
      WIN32_FIND_DATAA self;
      DWORD code = 0;
      if (!FindEntry(path, self, code)) return Fail(code, error);
      if (IsLinkEntry(self) && !IsTrusted(path)) return Fail(ERROR_ACCESS_DENIED, error);
      if ((self.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Fail(ERROR_DIRECTORY, error);
    }
    if (path.back() != '\\') path += '\\';
    WIN32_FIND_DATAA data = {};
    const ScopedFind search(FindFirstFileA((path + "*").c_str(), &data));
    if (!search) {
      const DWORD code = GetLastError();
      return code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES ? true : Fail(code, error);
    }
    while (out.size() < max_entries) {
      const std::string_view name = data.cFileName;
      // Names a path of ours could not carry ("?" for a character outside
      // the code page, ";" that separates the lists) stay out.
      if (IsPlainName(name) && name.find(';') == std::string_view::npos) {
        FolderItem item;
        item.name = std::string(name);
        item.status = StatusOf(data);
        out.push_back(std::move(item));
      }
      data = {};
      if (!FindNextFileA(search.Get(), &data)) break;
    }
    return true;
  }

  bool Stat(std::string_view raw, FileStatus& out, std::string& error) override {
    std::string path;
    if (!Check(raw, path, error)) return false;
    if (IsRootPath(path)) {
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (!GetFileAttributesExA((path + (path.back() == '\\' ? "" : "\\")).c_str(), GetFileExInfoStandard, &data)) {
        return Fail(GetLastError(), error);
      }
      out = FileStatus{};
      out.attributes = data.dwFileAttributes & ~static_cast<std::uint32_t>(FILE_ATTRIBUTE_REPARSE_POINT);
      out.time = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
      return true;
    }
    WIN32_FIND_DATAA data;
    DWORD code = 0;
    if (!FindEntry(path, data, code)) return Fail(code, error);
    out = StatusOf(data);
    return true;
  }

  std::unique_ptr<ReadableFile> OpenForReading(std::string_view raw, std::string& error) override {
    std::string path;
    if (!Check(raw, path, error)) return nullptr;
    WIN32_FIND_DATAA data;
    DWORD code = 0;
    if (IsRootPath(path)) return NoFile(ERROR_ACCESS_DENIED, error);
    if (!FindEntry(path, data, code)) return NoFile(code, error);
    if (IsLinkEntry(data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return NoFile(ERROR_ACCESS_DENIED, error);
    }
    // A plain file is opened as itself, so that a link put in its place
    // meanwhile is not followed; a file in the cloud must be fetched.
    const DWORD own = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    ScopedKernelHandle file =
        OwnFileHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | own, nullptr));
    if (!file) return NoFile(GetLastError(), error);
    if (!IsDiskFile(file.Get())) return NoFile(ERROR_ACCESS_DENIED, error);
    return std::make_unique<WinReadable>(std::move(file));
  }

  std::unique_ptr<WritableFile> CreateTempBeside(std::string_view destination, std::string& error) override {
    std::string path;
    if (!Check(destination, path, error)) return nullptr;
    const std::size_t slash = path.rfind('\\');
    // A drive or a share is no file, and beside it is outside every drive.
    if (IsRootPath(path) || slash == std::string::npos) return NoFile(ERROR_INVALID_NAME, error);
    const std::string folder = path.substr(0, slash + 1);
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
      const std::string number = std::to_string(temp_counter_++);
      // The long name tells whose file it is; the short one keeps a deep
      // destination's temporary file under the path limit.
      std::string temp = folder + temp_prefix_ + number + ".tmp";
      if (temp.size() >= kMaxLocalPath) temp = folder + "~" + number;
      if (temp.size() >= kMaxLocalPath) return NoFile(ERROR_FILENAME_EXCED_RANGE, error);
      ScopedKernelHandle file = OwnFileHandle(CreateFileA(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file) {
        if (!IsDiskFile(file.Get())) return NoFile(ERROR_ACCESS_DENIED, error);
        return std::make_unique<WinWritable>(std::move(file), std::move(temp));
      }
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return NoFile(code, error);
    }
    return NoFile(ERROR_FILE_EXISTS, error);
  }

  bool MoveOver(std::string_view from_raw, std::string_view to_raw, std::string& error) override {
    std::string from;
    std::string to;
    if (!Check(from_raw, from, error) || !Check(to_raw, to, error)) return false;
    if (IsRootPath(from) || IsRootPath(to)) return Fail(ERROR_ACCESS_DENIED, error);
    WIN32_FIND_DATAA data;
    DWORD code = 0;
    if (!FindEntry(from, data, code)) return Fail(code, error);
    if (IsLinkEntry(data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Fail(ERROR_ACCESS_DENIED, error);
    }
    // A link at the destination is replaced itself, never what it names.
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Fail(GetLastError(), error);
    }
    return true;
  }

  bool RemoveFile(std::string_view raw, std::string& error) override {
    std::string path;
    if (!Check(raw, path, error)) return false;
    if (IsRootPath(path)) return Fail(ERROR_ACCESS_DENIED, error);
    if (!DeleteFileA(path.c_str())) return Fail(GetLastError(), error);
    return true;
  }

  bool MakeFolder(std::string_view raw, std::string& error) override {
    std::string path;
    if (!Check(raw, path, error)) return false;
    // A drive is there or not; it is never made.
    if (IsRootPath(path)) return Fail(ERROR_INVALID_NAME, error);
    if (!CreateDirectoryA(path.c_str(), nullptr)) return Fail(GetLastError(), error);
    return true;
  }

 private:
  // True for a special folder and the folders on the way to it: the system
  // named them, not the peer, so a link there (a profile or a folder moved
  // elsewhere) leads where the user works.
  bool IsTrusted(std::string_view path) const {
    for (const std::string* folder : {&desktop_, &documents_}) {
      if (folder->empty() || folder->size() < path.size()) continue;
      if (!EqualsIgnoreCaseAscii(std::string_view(*folder).substr(0, path.size()), path)) continue;
      if (folder->size() == path.size() || (*folder)[path.size()] == '\\') return true;
    }
    return false;
  }

  // True when a folder on the way to the last name of `path` is a link
  // that is not trusted. A folder that does not exist ends the walk:
  // nothing lies behind it.
  bool LinkOnTheWay(const std::string& path) const {
    for (std::size_t at = path.find('\\', FirstName(path)); at != std::string::npos; at = path.find('\\', at + 1)) {
      const std::string folder = path.substr(0, at);
      WIN32_FIND_DATAA data;
      DWORD ignored = 0;
      if (!FindEntry(folder, data, ignored)) return false;
      if (IsLinkEntry(data) && !IsTrusted(folder)) return true;
    }
    return false;
  }

  // `raw` normalized into `path` when it passes the rules and no folder on
  // its way is a link.
  bool Check(std::string_view raw, std::string& path, std::string& error) const {
    path = Normalized(raw);
    if (!IsAllowedLocalPath(path, unc_roots_)) return Fail(ERROR_INVALID_NAME, error);
    if (LinkOnTheWay(path)) return Fail(ERROR_ACCESS_DENIED, error);
    return true;
  }

  const std::string desktop_;
  const std::string documents_;
  const std::string temp_prefix_;
  std::vector<std::string> unc_roots_;
  unsigned temp_counter_ = 0;
};

}  // namespace

std::unique_ptr<FileSystem> MakeWinFileSystem() { return std::make_unique<WinFileSystem>(); }

FileType FileTypeInfo(std::string_view name) {
  // Only the extension is asked about, under a name of our own: the shell
  // then never reaches a file or a folder of the peer's naming.
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string probe = "file";
  const std::size_t dot = name.rfind('.');
  constexpr std::size_t kMaxExtension = 64;
  if (dot != std::string_view::npos && name.size() - dot <= kMaxExtension && IsPlainName(name.substr(dot + 1))) {
    // The type of an extension, however the peer wrote it.
    for (const char c : name.substr(dot)) probe.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  SHFILEINFOA info = {};
  if (!SHGetFileInfoA(probe.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                      SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON | SHGFI_TYPENAME)) {
    return {};
  }
  FileType type;
  type.icon = ScopedIcon(info.hIcon);
  type.icon_index = info.iIcon;
  type.type_name.assign(info.szTypeName, strnlen(info.szTypeName, sizeof(info.szTypeName)));
  return type;
}

}  // namespace orv
