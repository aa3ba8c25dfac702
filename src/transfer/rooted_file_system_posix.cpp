/*
 * Maps Windows drive paths onto a folder of this machine and runs file operations there. Every
 * operation first passes its path to Locate, which checks it against the path rules and splits it
 * into components. Locate then opens each folder from a duplicate of the root descriptor without
 * following links, and hands back the open parent folder and the last name. The operation then
 * works on that name with *at calls that also refuse links. Writing goes through a temporary file
 * made beside the destination and later renamed over it by MoveOver; temp_counter_ keeps those
 * names apart within one object.
 */
#include "transfer/rooted_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "base/text_util.h"
#include "transfer/path_rules.h"
#include "transfer/transfer_messages.h"

namespace orv {
namespace {

// What Windows says of a name it cannot take; said here of every path the
// rules refuse.
constexpr char kBadName[] = "The filename, directory name, or volume label syntax is incorrect.";
// Reported when the entry is a link, device, pipe or socket, or is not a regular file where one is
// needed.
constexpr char kNotAFile[] = "Access is denied.";
// CreateTempBeside tries this many names, each with a new counter value, before it gives up with
// EEXIST.
constexpr int kTempTries = 100;
// The user folders looked at for a desktop and a documents folder.
constexpr std::size_t kMaxUsers = 100;

// Turns an errno value into its standard message text, which is what callers receive in `error`.
std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Owns one descriptor.
class Fd {
 public:
  // Fd is move-only: declaring the move operations removes the implicit copies, so each descriptor
  // is closed exactly once.
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Without the self-move check, Reset would close the descriptor and the exchange would then
  // store -1, losing it.
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  // Gives up ownership without closing. It is used when another owner, such as closedir or an
  // explicit close, takes the descriptor over.
  int Release() { return std::exchange(fd_, -1); }
  bool Valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The folder that holds a path's last component, open, and that component.
struct Located {
  // Open on the folder that holds `leaf`; for a bare drive path such as "C:\" it is the root
  // itself and `leaf` is the drive letter.
  Fd parent;
  std::string leaf;
  // "C:\a\b" gives "C:\a\", while "C:\" gives an empty string; callers use the empty case to spot
  // a drive.
  std::string folder_path;  // the drive path of `parent`, ending with "\"
};

// A folder gets only the folder attribute and keeps the default size. A file is read-only when the
// owner write bit is clear, so mode 0444 gives kAttributeReadOnly. The time always comes from the
// modification time.
FileStatus StatusOf(const struct stat& st) {
  FileStatus status;
  if (S_ISDIR(st.st_mode)) {
    status.attributes = kAttributeFolder;
  } else {
    status.attributes = (st.st_mode & S_IWUSR) ? kAttributeNormal : kAttributeReadOnly;
    status.size = st.st_size;
  }
  status.time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return status;
}

// A regular file or a folder; links, devices, pipes and sockets are not
// reached through this file system.
bool IsPlainEntry(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

class PosixReadable final : public ReadableFile {
 public:
  explicit PosixReadable(Fd fd) : fd_(std::move(fd)) {}
  // Makes one read, retried only on EINTR, so it may return fewer bytes than asked. Success with
  // `got` 0 means end of file.
  bool Read(std::span<std::uint8_t> into, std::size_t& got, std::string& error) override {
    got = 0;
    while (true) {
      const ssize_t n = ::read(fd_.Get(), into.data(), into.size());
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return true;
      }
      if (errno != EINTR) {
        error = ErrnoText(errno);
        return false;
      }
    }
  }

 private:
  Fd fd_;
};

class PosixWritable final : public WritableFile {
 public:
  PosixWritable(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  const std::string& Path() const override { return path_; }

  // pwrite can write less than asked, so the loop moves both the data and the offset by `n` until
  // nothing is left. Because the file position is not used, blocks may arrive out of order.
  bool WriteAt(std::int64_t offset, ByteView data, std::string& error) override {
    if (!Open(error)) return false;
    if (offset < 0) {
      error = ErrnoText(EINVAL);
      return false;
    }
    while (!data.empty()) {
      const ssize_t n = ::pwrite(fd_.Get(), data.data(), data.size(), static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = ErrnoText(errno);
        return false;
      }
      data = data.subspan(static_cast<std::size_t>(n));
      offset += n;
    }
    return true;
  }

  // A size below the current size truncates the file; a larger size extends it.
  bool SetSize(std::int64_t size, std::string& error) override {
    if (!Open(error)) return false;
    if (size < 0 || ::ftruncate(fd_.Get(), static_cast<off_t>(size)) != 0) {
      error = ErrnoText(size < 0 ? EINVAL : errno);
      return false;
    }
    return true;
  }

  // Only the modification time is set. UTIME_OMIT in the first slot leaves the access time as it
  // is.
  bool SetTime(std::int64_t file_time, std::string& error) override {
    if (!Open(error)) return false;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    UnixFromFileTime(file_time, seconds, nanoseconds);
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    if (::futimens(fd_.Get(), times) != 0) {
      error = ErrnoText(errno);
      return false;
    }
    return true;
  }

  // Releasing before close leaves `fd_` invalid even when close fails. A second Close therefore
  // gets EBADF from Open instead of closing the number again.
  bool Close(std::string& error) override {
    if (!Open(error)) return false;
    if (::close(fd_.Release()) != 0) {
      error = ErrnoText(errno);
      return false;
    }
    return true;
  }

 private:
  // Guards every operation after Close, which leaves no descriptor behind.
  bool Open(std::string& error) const {
    if (fd_.Valid()) return true;
    error = ErrnoText(EBADF);
    return false;
  }

  Fd fd_;
  std::string path_;
};

}  // namespace

// A failed open leaves -1, which Ok() reports. Every later call then fails with EBADF.
RootedFileSystem::RootedFileSystem(const std::string& root)
    : root_fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

RootedFileSystem::~RootedFileSystem() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

namespace {

// Opens every folder of `path` up to its last component, each relative to
// the one before and never through a link. False, with `error`, when the
// path breaks a rule or a folder on the way cannot be opened.
bool Locate(int root_fd, std::string_view raw, Located& out, std::string& error) {
  // A file system whose root failed to open reaches nothing.
  if (root_fd < 0) {
    error = ErrnoText(EBADF);
    return false;
  }
  // The rules and the split below both work in backslash form, so the path is converted first.
  std::string path = WithBackslashes(raw);
  // The rules are called without UNC roots, so only drive paths get through.
  if (!IsAllowedLocalPath(path)) {
    error = kBadName;
    return false;
  }
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  // "C:\a\b" becomes the components "C", "a", "b".
  std::vector<std::string> parts{ToUpperAscii(path.substr(0, 1))};
  // Skips "C:\". With trailing backslashes already trimmed, "C:\docs\" splits into "C" and "docs",
  // while "C:\" keeps only "C".
  std::string_view rest = std::string_view(path).substr(3);
  // The rules have already refused doubled separators, so no component here is empty.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\\');
    parts.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // The walk works on a duplicate, so replacing and closing `folder` never closes root_fd.
  Fd folder(::dup(root_fd));
  if (!folder.Valid()) {
    error = ErrnoText(errno);
    return false;
  }
  std::string folder_path;
  // Every component but the last is opened as a folder. For "C:\" the loop never runs, so the
  // parent is the root and folder_path stays empty.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // With O_NOFOLLOW and O_DIRECTORY, a link or a non-folder at any step makes the open fail.
    // This includes a drive letter that is a link.
    Fd next(::openat(folder.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) {
      error = ErrnoText(errno);
      return false;
    }
    folder = std::move(next);
    folder_path += parts[i];
    // The first component is the drive, so it gets ":\". The folder_path after "C", "a" is
    // "C:\a\".
    folder_path += i == 0 ? ":\\" : "\\";
  }
  out.parent = std::move(folder);
  out.leaf = parts.back();
  out.folder_path = std::move(folder_path);
  return true;
}

// The status of a located entry, refusing links and special files.
bool StatLocated(const Located& at, struct stat& st, std::string& error) {
  // AT_SYMLINK_NOFOLLOW reports on a link itself, so IsPlainEntry can reject it instead of
  // describing its target.
  if (::fstatat(at.parent.Get(), at.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  if (!IsPlainEntry(st)) {
    error = kNotAFile;
    return false;
  }
  return true;
}

}  // namespace

// `out` is cleared first, so a failure leaves it empty. Entries come in the order readdir gives
// them.
bool RootedFileSystem::ListFolder(std::string_view folder, std::size_t max_entries, std::vector<FolderItem>& out,
                                  std::string& error) {
  out.clear();
  Located at;
  if (!Locate(root_fd_, folder, at, error)) return false;
  Fd dir_fd(::openat(at.parent.Get(), at.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd.Valid()) {
    error = ErrnoText(errno);
    return false;
  }
  // fdopendir takes the descriptor; closedir closes it.
  DIR* dir = ::fdopendir(dir_fd.Get());
  // The Fd still owns the descriptor here, so it is closed on this return.
  if (!dir) {
    error = ErrnoText(errno);
    return false;
  }
  // From here closedir owns the descriptor. The number is kept only for the fstatat calls below.
  const int dir_handle = dir_fd.Release();
  // The cap counts entries kept, not entries read, so skipped names do not use it up.
  while (out.size() < max_entries) {
    errno = 0;
    const struct dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    // Names that a Windows path could not carry are skipped. The ';' test comes on top of
    // IsPlainName.
    if (name == "." || name == ".." || !IsPlainName(name) || name.find(';') != std::string_view::npos) continue;
    struct stat st {};
    // The check runs relative to the listed folder and does not follow links, so links, pipes and
    // other special files are left out.
    if (::fstatat(dir_handle, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsPlainEntry(st)) continue;
    FolderItem item;
    item.name = std::string(name);
    item.status = StatusOf(st);
    out.push_back(std::move(item));
  }
  ::closedir(dir);
  return true;
}

// The drives come in letter order, A and B as removable drives with a description, and all others
// as fixed drives. The attributes hold the kind value.
bool RootedFileSystem::ListRoots(std::vector<FolderItem>& out, std::string& error) {
  out.clear();
  if (root_fd_ < 0) {
    error = ErrnoText(EBADF);
    return false;
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char name[2] = {letter, 0};
    struct stat st {};
    // Only real folders count as drives; a file or a link named with a letter is skipped.
    if (::fstatat(root_fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    FolderItem drive;
    drive.name = std::string(1, letter) + ":\\";
    drive.kind = letter <= 'B' ? kDriveRemovable : kDriveFixed;
    drive.status.attributes = static_cast<std::uint32_t>(drive.kind);
    if (letter <= 'B') drive.description = "Disk drive";
    out.push_back(std::move(drive));
  }
  std::vector<FolderItem> users;
  std::string ignored;
  // With no "C:\Users" to list, the drives alone are a full answer, and the call still succeeds.
  if (!ListFolder("C:\\Users", kMaxUsers, users, ignored)) return true;
  // The byte-order sort makes the result stable. When "peer" and "zed" both have a desktop, "peer"
  // is chosen.
  std::sort(users.begin(), users.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
  const std::pair<const char*, std::int32_t> special[] = {{"Desktop", kDesktopKind}, {"Documents", kDocumentsKind}};
  // For each special folder, the first user in order who has it wins. A user entry that is a file,
  // or a leaf that is not a folder, is passed over.
  for (const auto& [leaf, kind] : special) {
    for (const FolderItem& user : users) {
      const std::string path = "C:\\Users\\" + user.name + "\\" + leaf;
      FileStatus status;
      if (!user.status.IsFolder() || !Stat(path, status, ignored) || !status.IsFolder()) continue;
      FolderItem folder;
      folder.name = path;
      folder.kind = kind;
      folder.status = status;
      out.push_back(std::move(folder));
      break;
    }
  }
  return true;
}

bool RootedFileSystem::Stat(std::string_view path, FileStatus& out, std::string& error) {
  Located at;
  struct stat st {};
  if (!Locate(root_fd_, path, at, error) || !StatLocated(at, st, error)) return false;
  out = StatusOf(st);
  return true;
}

// O_NOFOLLOW refuses a link as the leaf. O_NONBLOCK keeps the open of a pipe from waiting for a
// writer, and fstat on the opened descriptor then rejects anything that is not a regular file,
// folders included.
std::unique_ptr<ReadableFile> RootedFileSystem::OpenForReading(std::string_view path, std::string& error) {
  Located at;
  if (!Locate(root_fd_, path, at, error)) return nullptr;
  Fd fd(::openat(at.parent.Get(), at.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) {
    error = ErrnoText(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = kNotAFile;
    return nullptr;
  }
  return std::make_unique<PosixReadable>(std::move(fd));
}

// Names look like "~orv3456_0.tmp" for pid 123456 and counter 0. O_EXCL makes each attempt either
// create a fresh file or fail with EEXIST, which moves on to the next counter. The returned path
// is a drive path, ready for MoveOver.
std::unique_ptr<WritableFile> RootedFileSystem::CreateTempBeside(std::string_view destination, std::string& error) {
  Located at;
  if (!Locate(root_fd_, destination, at, error)) return nullptr;
  // A drive is no file, and beside it is outside every drive.
  if (at.folder_path.empty()) {
    // "C:\" would put the temporary file directly in the root, above every drive folder.
    error = kBadName;
    return nullptr;
  }
  for (int attempt = 0; attempt < kTempTries; ++attempt) {
    const std::string name =
        "~orv" + std::to_string(::getpid() % 10000) + "_" + std::to_string(temp_counter_++) + ".tmp";
    Fd fd(::openat(at.parent.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.Valid()) return std::make_unique<PosixWritable>(std::move(fd), at.folder_path + name);
    if (errno != EEXIST) {
      error = ErrnoText(errno);
      return nullptr;
    }
  }
  error = ErrnoText(EEXIST);
  return nullptr;
}

// The source must be a regular file and not a link. renameat then replaces whatever entry `to`
// names, in one step.
bool RootedFileSystem::MoveOver(std::string_view from, std::string_view to, std::string& error) {
  Located source;
  Located target;
  struct stat st {};
  if (!Locate(root_fd_, from, source, error) || !StatLocated(source, st, error)) return false;
  if (!S_ISREG(st.st_mode)) {
    error = kNotAFile;
    return false;
  }
  if (!Locate(root_fd_, to, target, error)) return false;
  if (::renameat(source.parent.Get(), source.leaf.c_str(), target.parent.Get(), target.leaf.c_str()) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  return true;
}

// Flag 0 makes unlinkat refuse folders, so only files and similar entries are removed.
bool RootedFileSystem::RemoveFile(std::string_view path, std::string& error) {
  Located at;
  if (!Locate(root_fd_, path, at, error)) return false;
  if (::unlinkat(at.parent.Get(), at.leaf.c_str(), 0) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  return true;
}

// Makes one level only: Locate fails when a folder above the leaf is missing.
bool RootedFileSystem::MakeFolder(std::string_view path, std::string& error) {
  Located at;
  if (!Locate(root_fd_, path, at, error)) return false;
  // A drive is there or not; it is never made.
  if (at.folder_path.empty()) {
    error = kBadName;
    return false;
  }
  if (::mkdirat(at.parent.Get(), at.leaf.c_str(), 0755) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  return true;
}

}  // namespace orv
