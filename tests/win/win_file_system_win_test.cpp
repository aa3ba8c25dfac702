// The machine's file system for file transfer, on real files of the Wine
// prefix's drive C: the top level, listings, status, reading, receiving
// into a temporary file, folders, and the paths and links it refuses.

#include <windows.h>

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/scoped_handle_win.h"
#include "transfer/path_rules.h"
#include "transfer/transfer_messages.h"
#include "transfer/win_file_system_win.h"

namespace orv {
namespace {

// Each test gets a fresh folder on C: named by the process id and a fresh FileSystem from
// MakeWinFileSystem, and drives that FileSystem against real files there. Files are set up and
// checked through plain Win32 calls, so a check never depends on the code it tests. A received
// file follows one order: CreateTempBeside gives a writable temporary file, WriteAt, SetSize and
// SetTime fill it, Close ends it, and MoveOver puts it in place. ReadAll and ExpectNeverFollowed
// read a refusal from a result that starts with '<'.
constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;

// CREATE_ALWAYS makes the file or empties an existing one; a failed ASSERT here ends only this
// helper, and the test goes on with the failure recorded.
void WriteText(const std::string& path, std::string_view text) {
  const ScopedKernelHandle file = OwnFileHandle(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

// The whole file through the system, not through the file system tested.
std::string ReadText(const std::string& path) {
  const ScopedKernelHandle file = OwnFileHandle(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Any path that cannot be opened reads as "<missing>", a text that no test file holds.
  if (!file) return "<missing>";
  // One ReadFile of at most 4096 bytes, which is enough for the short files the tests compare.
  std::string text(4096, '\0');
  DWORD got = 0;
  ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  text.resize(got);
  return text;
}

// Reads through the tested FileSystem, seven bytes at a time, so that even short files take
// several reads; a failed open gives the error between angle brackets, and a failed read ends the
// loop with what had arrived.
std::string ReadAll(FileSystem& files, std::string_view path) {
  std::string error;
  std::unique_ptr<ReadableFile> file = files.OpenForReading(path, error);
  if (!file) return "<" + error + ">";
  std::string text;
  std::uint8_t buffer[7];
  std::size_t got = 0;
  while (file->Read(buffer, got, error) && got > 0) text.append(reinterpret_cast<char*>(buffer), got);
  return text;
}

// Any failure of GetFileAttributesA counts as absence.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsReparsePoint(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Deletes a tree without entering links: a link is removed as itself.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA data;
  const ScopedFind search(FindFirstFileA((folder + "\\*").c_str(), &data));
  if (search) {
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      // Clears read-only, hidden and system first, since read-only entries such as those the
      // listing test makes would not be deleted otherwise.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      const bool folder_entry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // Only a real folder is entered; a folder that is a reparse point takes the branch below it.
      if (folder_entry && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        RemoveTree(path);
      } else if (folder_entry) {
        RemoveDirectoryA(path.c_str());
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search.Get(), &data));
  }
  // Also runs when the folder does not exist, where it simply fails, so SetUp can call it on a
  // name that may not be there.
  RemoveDirectoryA(folder.c_str());
}

// Gives an empty name when the shell cannot tell the folder, which then fails the comparisons with
// the listed roots.
std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

class WinFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the tests apart.
    base_ = "C:\\orv_files_" + std::to_string(GetCurrentProcessId());
    // CreateDirectoryA fails on an existing folder, so any leftover of the same name is removed
    // first.
    RemoveTree(base_);
    ASSERT_TRUE(CreateDirectoryA(base_.c_str(), nullptr));
    files_ = MakeWinFileSystem();
  }
  void TearDown() override { RemoveTree(base_); }

  // Joins with one backslash and normalizes nothing, so the tests can build odd paths with it.
  std::string At(std::string_view relative) const { return base_ + "\\" + std::string(relative); }

  std::string base_;
  std::unique_ptr<FileSystem> files_;
};

TEST_F(WinFileSystemTest, TopLevelGivesTheDrivesInLetterOrderThenDesktopAndDocuments) {
  std::vector<FolderItem> roots;
  std::string error;
  ASSERT_TRUE(files_->ListRoots(roots, error)) << error;
  // At least one drive plus the Desktop and Documents entries.
  ASSERT_GE(roots.size(), 3u);

  const DWORD mask = GetLogicalDrives();
  std::vector<std::string> drives;
  // Bit i of the mask is drive letter 'A' + i; a mask of 0x4 alone gives just "C:\".
  for (int i = 0; i < 26; ++i) {
    if (mask & (DWORD{1} << i)) drives.push_back(std::string(1, static_cast<char>('A' + i)) + ":\\");
  }
  // Exactly the drives, in letter order, followed by the two special folders, with nothing else.
  ASSERT_EQ(roots.size(), drives.size() + 2);
  for (std::size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(drives[i]);
    EXPECT_EQ(roots[i].name, drives[i]);
    EXPECT_EQ(roots[i].kind, static_cast<std::int32_t>(GetDriveTypeA(drives[i].c_str())));
    // A drive's attributes carry its drive type, the same number as its kind.
    EXPECT_EQ(roots[i].status.attributes, static_cast<std::uint32_t>(roots[i].kind));
    const bool floppy = drives[i] == "A:\\" || drives[i] == "B:\\";
    // Only A: and B: have a description; every other drive has an empty one.
    EXPECT_EQ(roots[i].description, floppy ? "Disk drive" : "");
    EXPECT_EQ(roots[i].status.size, 0);
  }
  const auto c = std::find_if(roots.begin(), roots.end(), [](const FolderItem& item) { return item.name == "C:\\"; });
  ASSERT_NE(c, roots.end());
  EXPECT_EQ(c->kind, DRIVE_FIXED);

  // The two special folders are the last two entries, Desktop before Documents.
  const FolderItem& desktop = roots[roots.size() - 2];
  const FolderItem& documents = roots.back();
  EXPECT_EQ(desktop.kind, kDesktopKind);
  EXPECT_EQ(desktop.name, SpecialFolder(CSIDL_DESKTOPDIRECTORY));
  EXPECT_EQ(documents.kind, kDocumentsKind);
  EXPECT_EQ(documents.name, SpecialFolder(CSIDL_PERSONAL));
  for (const FolderItem* special : {&desktop, &documents}) {
    EXPECT_GT(special->name.size(), 3u);
    EXPECT_NE(special->name.back(), '\\');
    EXPECT_EQ(special->status.size, 0);
    EXPECT_TRUE(special->status.IsFolder());
    EXPECT_FALSE(special->status.IsLink());  // trusted, also where it is one
    // The engine lists them like any other folder, and reads and writes
    // in them, also where they are links (as in a Wine prefix).
    SCOPED_TRACE(special->name);
    std::cout << special->name << (IsReparsePoint(special->name) ? " is a link\n" : " is a folder\n");
    // A probe file per process, removed again at the end of the loop, so the real folder is left
    // as it was when all goes well.
    const std::string probe = special->name + "\\orv_probe_" + std::to_string(GetCurrentProcessId()) + ".txt";
    WriteText(probe, "probe");
    std::vector<FolderItem> inside;
    // Listed with a trailing backslash, and at most 1000 entries, so a crowded folder may still
    // need the probe to fall within the cap.
    EXPECT_TRUE(files_->ListFolder(special->name + "\\", 1000, inside, error)) << error;
    EXPECT_TRUE(std::any_of(inside.begin(), inside.end(),
                            [&](const FolderItem& item) { return special->name + "\\" + item.name == probe; }));
    EXPECT_EQ(ReadAll(*files_, probe), "probe");
    EXPECT_TRUE(files_->RemoveFile(probe, error)) << error;
  }
}

TEST_F(WinFileSystemTest, ListingsGiveEveryFileAndFolderWithAttributesSizesAndTimes) {
  WriteText(At("one.txt"), "1");
  WriteText(At("two.bin"), "22");
  WriteText(At("hidden.sys"), "333");
  // Hidden and system must both come back in the listing's attributes.
  ASSERT_TRUE(SetFileAttributesA(At("hidden.sys").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  WriteText(At("locked.txt"), "4444");
  ASSERT_TRUE(SetFileAttributesA(At("locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // Its ';' makes the listing leave it out, as the count below shows.
  WriteText(At("semi;colon.txt"), "x");
  ASSERT_TRUE(CreateDirectoryA(At("sub").c_str(), nullptr));
  WriteText(At("sub\\deep.txt"), "deep");

  std::vector<FolderItem> items;
  std::string error;
  ASSERT_TRUE(files_->ListFolder(base_ + "\\", 100, items, error)) << error;
  // Sorted here so the comparison with the alphabetical table does not depend on the listing's
  // order.
  std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
  const struct {
    const char* name;
    std::int64_t size;
    DWORD attribute;
  } expected[] = {{"hidden.sys", 3, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                  {"locked.txt", 4, FILE_ATTRIBUTE_READONLY},
                  {"one.txt", 1, 0},
                  {"sub", 0, FILE_ATTRIBUTE_DIRECTORY},
                  {"two.bin", 2, 0}};
  ASSERT_EQ(items.size(), std::size(expected));  // no ".", "..", nor the name with ";"
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].name);
    EXPECT_EQ(items[i].name, expected[i].name);
    EXPECT_EQ(items[i].status.size, expected[i].size);
    // Only the expected bits are required; others, such as archive, may be set as well.
    EXPECT_EQ(items[i].status.attributes & expected[i].attribute, expected[i].attribute);
    EXPECT_FALSE(items[i].status.IsLink());
    EXPECT_GT(items[i].status.time, 0);
  }
  // After the sort, entry 3 is "sub".
  EXPECT_TRUE(items[3].status.IsFolder());

  FileStatus status;
  ASSERT_TRUE(files_->Stat(At("one.txt"), status, error)) << error;
  // Entry 2 is "one.txt": Stat and the listing must give the same time.
  EXPECT_EQ(status.time, items[2].status.time);

  // A folder without its "\", a cap, and what is no folder.
  ASSERT_TRUE(files_->ListFolder(At("sub"), 100, items, error)) << error;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "deep.txt");
  // With a cap of 2 only two of the five entries come back, and a cap of 0 gives none while still
  // succeeding.
  ASSERT_TRUE(files_->ListFolder(base_, 2, items, error));
  EXPECT_EQ(items.size(), 2u);
  ASSERT_TRUE(files_->ListFolder(base_, 0, items, error));
  EXPECT_TRUE(items.empty());
  // A trailing backslash after a file name is no folder and must fail with an error.
  EXPECT_FALSE(files_->ListFolder(At("one.txt\\"), 100, items, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(files_->ListFolder(At("nowhere\\"), 100, items, error));
  EXPECT_FALSE(error.empty());
  // The drive itself.
  ASSERT_TRUE(files_->ListFolder("C:\\", 10000, items, error)) << error;
  // The drive's own listing must hold the test folder; the large cap keeps a full C: from hiding
  // it.
  EXPECT_TRUE(
      std::any_of(items.begin(), items.end(), [&](const FolderItem& item) { return "C:\\" + item.name == base_; }));
}

TEST_F(WinFileSystemTest, StatusOfFilesFoldersAndDrives) {
  WriteText(At("a.txt"), "hello");
  WriteText(At("hidden.txt"), "h");
  ASSERT_TRUE(SetFileAttributesA(At("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  FileStatus status;
  std::string error;
  ASSERT_TRUE(files_->Stat(At("a.txt"), status, error)) << error;
  EXPECT_EQ(status.size, 5);
  EXPECT_FALSE(status.IsFolder());
  ASSERT_TRUE(files_->Stat(At("hidden.txt"), status, error)) << error;
  EXPECT_NE(status.attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  // A folder named with its trailing backslash is still found, with size 0.
  ASSERT_TRUE(files_->Stat(base_ + "\\", status, error)) << error;
  EXPECT_TRUE(status.IsFolder());
  EXPECT_EQ(status.size, 0);
  ASSERT_TRUE(files_->Stat("C:\\", status, error)) << error;
  EXPECT_TRUE(status.IsFolder());
  // A lower-case letter with a forward slash is accepted as the same drive.
  ASSERT_TRUE(files_->Stat("c:/", status, error)) << error;
  // A missing file fails and leaves an error text.
  EXPECT_FALSE(files_->Stat(At("missing.txt"), status, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(WinFileSystemTest, ReadsRegularFilesOnly) {
  std::string big;
  // 300000 bytes cycling 'a' to 'z', three times the buffer below, so the read loop takes three
  // full reads and then one of zero bytes.
  for (int i = 0; i < 300000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  WriteText(At("big.txt"), "");
  {
    // The scope closes the write handle before the file is opened for reading.
    const ScopedKernelHandle file = OwnFileHandle(
        CreateFileA(At("big.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), big.data(), static_cast<DWORD>(big.size()), &written, nullptr));
  }
  WriteText(At("empty.txt"), "");
  std::string error;
  std::unique_ptr<ReadableFile> file = files_->OpenForReading(At("big.txt"), error);
  ASSERT_TRUE(file) << error;
  std::string got_all;
  std::vector<std::uint8_t> buffer(100000);
  std::size_t got = 0;
  while (file->Read(buffer, got, error) && got > 0) got_all.append(reinterpret_cast<char*>(buffer.data()), got);
  EXPECT_EQ(got_all, big);
  EXPECT_EQ(ReadAll(*files_, At("empty.txt")), "");

  // Folders and a drive's root are refused for reading, each with an error.
  EXPECT_FALSE(files_->OpenForReading(base_, error));  // a folder
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(files_->OpenForReading("C:\\", error));
  EXPECT_FALSE(files_->OpenForReading(At("missing.txt"), error));
}

// Device names, second streams, device paths and shares reach nothing,
// whatever the call.
TEST_F(WinFileSystemTest, PathsTheRulesRefuseReachNothing) {
  // Every call below is given a refused path; the final check shows that none of them, MoveOver
  // included, changed this file.
  WriteText(At("a.txt"), "x");
  // Device names with and without extensions, device and long-path prefixes, a second stream,
  // "..", a wildcard, a share, the same file with a trailing dot, a relative name and a name too
  // long.
  const std::string refused[] = {
      At("nul"),
      At("CON"),
      At("com1.txt"),
      At("Lpt1"),
      At("conin$"),
      "C:\\nul",
      "NUL",
      "\\\\.\\nul",
      "\\\\?\\" + At("a.txt"),
      At("a.txt:stream"),
      At("..\\x.txt"),
      At("a*.txt"),
      "\\\\server\\share\\x.txt",
      "C:" + At("a.txt").substr(2) + ".",
      "a.txt",
      At(std::string(260, 'x')),
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    std::string error;
    FileStatus status;
    std::vector<FolderItem> items;
    EXPECT_FALSE(files_->OpenForReading(path, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(files_->Stat(path, status, error));
    EXPECT_FALSE(files_->ListFolder(path, 10, items, error));
    EXPECT_FALSE(files_->CreateTempBeside(path, error));
    EXPECT_FALSE(files_->MakeFolder(path, error));
    EXPECT_FALSE(files_->RemoveFile(path, error));
    // Here the source is a valid file, so only the refused destination can stop the move.
    EXPECT_FALSE(files_->MoveOver(At("a.txt"), path, error));
  }
  EXPECT_EQ(ReadText(At("a.txt")), "x");
}

TEST_F(WinFileSystemTest, ReceivedFileIsWrittenSizedTimedAndMovedOverTheOldOne) {
  WriteText(At("dest.txt"), "a much longer old content");
  std::string error;
  std::unique_ptr<WritableFile> file = files_->CreateTempBeside(At("dest.txt"), error);
  ASSERT_TRUE(file) << error;
  const std::string temp = file->Path();
  // The temporary file lies directly in the destination's folder: right after the folder's
  // backslash, with no further backslash.
  EXPECT_EQ(temp.substr(0, base_.size() + 1), base_ + "\\");
  EXPECT_EQ(temp.find('\\', base_.size() + 1), std::string::npos);
  EXPECT_TRUE(Exists(temp));
  // Creating the temporary file leaves the destination as it was until MoveOver.
  EXPECT_EQ(ReadText(At("dest.txt")), "a much longer old content");  // untouched meanwhile

  const std::string second = "world";
  const std::string first = "hello ";
  // Written out of order, offset 6 first and then offset 0, giving "hello world" of 11 bytes.
  ASSERT_TRUE(file->WriteAt(6, ByteView(reinterpret_cast<const std::uint8_t*>(second.data()), second.size()), error));
  ASSERT_TRUE(file->WriteAt(0, ByteView(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()), error));
  ASSERT_TRUE(file->SetSize(11, error)) << error;
  constexpr std::int64_t kTime = 131000000000000000;  // 2016
  ASSERT_TRUE(file->SetTime(kTime, error)) << error;
  // Negative offsets and sizes are refused.
  EXPECT_FALSE(file->WriteAt(-1, ByteView(), error));
  EXPECT_FALSE(file->SetSize(-1, error));
  ASSERT_TRUE(file->Close(error)) << error;
  // A second Close fails, with an error.
  EXPECT_FALSE(file->Close(error));  // once
  EXPECT_FALSE(error.empty());

  // The old content is longer than 11 bytes, so the whole text read below shows that the file was
  // replaced, not written over in place.
  ASSERT_TRUE(files_->MoveOver(temp, At("dest.txt"), error)) << error;
  EXPECT_FALSE(Exists(temp));
  EXPECT_EQ(ReadText(At("dest.txt")), "hello world");
  FileStatus status;
  ASSERT_TRUE(files_->Stat(At("dest.txt"), status, error));
  EXPECT_EQ(status.size, 11);
  // The time set on the temporary file survives the move.
  EXPECT_EQ(status.time, kTime);

  // A second temporary file gets a name of its own; removed, it is gone.
  std::unique_ptr<WritableFile> other = files_->CreateTempBeside(At("dest.txt"), error);
  ASSERT_TRUE(other) << error;
  // The first temporary file is already moved away, yet the name is still a new one.
  EXPECT_NE(other->Path(), temp);
  ASSERT_TRUE(other->Close(error));
  ASSERT_TRUE(files_->RemoveFile(other->Path(), error)) << error;
  EXPECT_FALSE(Exists(other->Path()));
  // Removing a file that is already gone fails.
  EXPECT_FALSE(files_->RemoveFile(other->Path(), error));

  // Nothing goes beside a drive, and a folder is never moved.
  EXPECT_FALSE(files_->CreateTempBeside("C:\\", error));
  // MoveOver refuses a folder as its source.
  EXPECT_FALSE(files_->MoveOver(base_, At("dest.txt"), error));
  // The destination's folder must exist; it is not made.
  EXPECT_FALSE(files_->CreateTempBeside(At("nofolder\\x.txt"), error));
  EXPECT_FALSE(error.empty());
}

TEST_F(WinFileSystemTest, EmptyFileArrivesEmptyWithItsTime) {
  std::string error;
  std::unique_ptr<WritableFile> file = files_->CreateTempBeside(At("empty.dat"), error);
  ASSERT_TRUE(file) << error;
  constexpr std::int64_t kTime = 125000000000000000;
  // Size 0 is set explicitly before the time, and the move keeps both.
  ASSERT_TRUE(file->SetSize(0, error));
  ASSERT_TRUE(file->SetTime(kTime, error));
  ASSERT_TRUE(file->Close(error));
  ASSERT_TRUE(files_->MoveOver(file->Path(), At("empty.dat"), error)) << error;
  FileStatus status;
  ASSERT_TRUE(files_->Stat(At("empty.dat"), status, error));
  EXPECT_EQ(status.size, 0);
  EXPECT_EQ(status.time, kTime);
  EXPECT_EQ(ReadAll(*files_, At("empty.dat")), "");
}

// Sizes and offsets past 4 GiB, on a file with a hole, so that the disk
// holds only the few bytes written.
TEST_F(WinFileSystemTest, SizesAndOffsetsPastFourGigabytes) {
  std::string error;
  std::unique_ptr<WritableFile> file = files_->CreateTempBeside(At("huge.bin"), error);
  ASSERT_TRUE(file) << error;
  // 2^32 + 123 = 4294967419 bytes, more than 32 bits hold.
  constexpr std::int64_t kSize = kFourGiB + 123;
  const std::string tail = "tail";
  // Sets the size before writing, so the write at the end goes into a file that already has that
  // length.
  ASSERT_TRUE(file->SetSize(kSize, error)) << error;
  ASSERT_TRUE(
      file->WriteAt(kFourGiB + 7, ByteView(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()), error))
      << error;
  ASSERT_TRUE(file->Close(error));
  ASSERT_TRUE(files_->MoveOver(file->Path(), At("huge.bin"), error)) << error;

  FileStatus status;
  ASSERT_TRUE(files_->Stat(At("huge.bin"), status, error));
  EXPECT_EQ(status.size, kSize);
  std::vector<FolderItem> items;
  ASSERT_TRUE(files_->ListFolder(base_, 10, items, error));
  // Only huge.bin remains: the temporary file went with the move.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].status.size, kSize);

  // The bytes landed at their 64-bit offset, not 4 GiB lower.
  const ScopedKernelHandle raw = OwnFileHandle(CreateFileA(At("huge.bin").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(raw);
  // At 2^32 + 7 the tail must be found, while at 7 only zeros of the hole may stand; a write cut
  // to 32 bits would have put "tail" at 7.
  for (const std::int64_t at : {kFourGiB + 7, std::int64_t{7}}) {
    // With a synchronous handle the OVERLAPPED only carries the offset: for 2^32 + 7, Offset is 7
    // and OffsetHigh is 1.
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    char got[4] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(raw.Get(), got, sizeof(got), &read, &where));
    ASSERT_EQ(read, 4u);
    EXPECT_EQ(std::string(got, 4), at == 7 ? std::string(4, '\0') : tail);
  }
}

// A destination deep enough that the usual temporary name would pass the
// path limit gets a short one.
TEST_F(WinFileSystemTest, TemporaryNameKeepsADeepPathUnderTheLimit) {
  // The deepest folder Windows makes (248 characters), and in it a name
  // that leaves no room for more.
  std::string folder = base_;
  // Adds folders of up to 40 'd's; the last one is cut to 247 minus the current length, which with
  // its backslash brings the path to 248, as asserted next.
  while (folder.size() < 247) {
    const std::size_t length = std::min<std::size_t>(40, 247 - folder.size());
    folder.push_back('\\');
    folder.append(length, 'd');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  }
  ASSERT_EQ(folder.size(), 248u);
  // 248 + 1 + (kMaxLocalPath - 2 - 248) gives a destination of kMaxLocalPath - 1 characters, so
  // any longer temporary name would pass the limit.
  const std::string destination = folder + "\\" + std::string(kMaxLocalPath - 2 - folder.size(), 'f');
  ASSERT_EQ(destination.size(), kMaxLocalPath - 1);
  std::string error;
  std::unique_ptr<WritableFile> file = files_->CreateTempBeside(destination, error);
  ASSERT_TRUE(file) << error;
  EXPECT_LT(file->Path().size(), kMaxLocalPath);
  // The short name still stays in the destination's folder.
  EXPECT_EQ(file->Path().substr(0, folder.size() + 1), folder + "\\");
  ASSERT_TRUE(file->Close(error));
  ASSERT_TRUE(files_->MoveOver(file->Path(), destination, error)) << error;
  EXPECT_TRUE(Exists(destination));
}

TEST_F(WinFileSystemTest, FoldersAreMadeOneAtATimeAndExistingOnesReported) {
  std::string error;
  // MakeFolder makes one folder only, never a missing parent.
  EXPECT_FALSE(files_->MakeFolder(At("a\\b"), error));  // its parent is missing
  EXPECT_FALSE(error.empty());
  // CreateFolders gives an empty text on success and an error text otherwise; it makes each
  // missing level in turn.
  EXPECT_EQ(CreateFolders(*files_, At("a\\b\\c\\")), "");
  EXPECT_TRUE(Exists(At("a\\b\\c")));
  EXPECT_NE(CreateFolders(*files_, At("a\\b\\c\\")), "");  // the last one exists already
  ASSERT_TRUE(files_->MakeFolder(At("new\\"), error)) << error;
  FileStatus status;
  ASSERT_TRUE(files_->Stat(At("new"), status, error));
  EXPECT_TRUE(status.IsFolder());
  // A drive root, whether it exists or not, is never made as a folder.
  EXPECT_FALSE(files_->MakeFolder("C:\\", error));
  EXPECT_FALSE(files_->MakeFolder("Q:\\", error));
}

// The reparse data of a junction (mount point), which user headers leave to
// the driver kit.
struct JunctionData {
  // Reparse tag; with the two fields after it, an 8-byte header that data_length does not count.
  DWORD tag;
  // Bytes after the 8-byte header: the four offset and length fields plus the names.
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
  // The substitute name, its null, then the print name and its null, as offsets in bytes from the
  // start of this array.
  WCHAR paths[512];
};

// Makes `link` a junction to `target` with the system's own request.
bool MakeJunction(const std::string& link, const std::string& target) {
  // The reparse point is set on an empty folder, so the folder is made first.
  if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
  // Backup semantics let CreateFileA open a folder, and the reparse flag opens the folder itself.
  const ScopedKernelHandle folder =
      OwnFileHandle(CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return false;
  std::wstring substitute = L"\\??\\";
  // Each byte becomes one UTF-16 unit, which holds for the ASCII paths the tests use.
  for (const char c : target) substitute.push_back(static_cast<WCHAR>(static_cast<unsigned char>(c)));
  JunctionData data = {};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  // The substitute starts at offset 0, left so by the zeroed struct.
  data.substitute_length = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
  // The print name starts after the substitute and its null and keeps length 0; the zeroed array
  // supplies both nulls.
  data.print_offset = static_cast<WORD>(data.substitute_length + sizeof(WCHAR));
  std::memcpy(data.paths, substitute.data(), data.substitute_length);
  data.data_length = static_cast<WORD>(4 * sizeof(WORD) + data.substitute_length + 2 * sizeof(WCHAR));
  DWORD returned = 0;
  const bool made = DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, &data, 8 + data.data_length, nullptr, 0,
                                    &returned, nullptr) != 0;
  // A failed request leaves no plain folder in the link's place.
  if (!made) RemoveDirectoryA(link.c_str());
  return made;
}

using CreateSymbolicLinkFn = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);

// What a link may not be used for: listing through it, reading, writing or
// making anything behind it, or reading it as a file.
void ExpectNeverFollowed(FileSystem& files, const std::string& link, bool to_folder) {
  SCOPED_TRACE(link);
  std::string error;
  FileStatus status;
  // Stat on the link itself succeeds and reports a link.
  ASSERT_TRUE(files.Stat(link, status, error)) << error;
  EXPECT_TRUE(status.IsLink());
  std::vector<FolderItem> inside;
  EXPECT_FALSE(files.ListFolder(link, 100, inside, error));
  EXPECT_FALSE(files.ListFolder(link + "\\", 100, inside, error));
  // Failed listings leave nothing behind in the vector.
  EXPECT_TRUE(inside.empty());
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadAll(files, link).front(), '<');
  // For a link to a file, only the link itself is checked.
  if (!to_folder) return;
  EXPECT_EQ(ReadAll(files, link + "\\secret.txt").front(), '<');
  EXPECT_FALSE(files.Stat(link + "\\secret.txt", status, error));
  EXPECT_FALSE(files.CreateTempBeside(link + "\\secret.txt", error));
  EXPECT_FALSE(files.MakeFolder(link + "\\new", error));
  EXPECT_FALSE(files.RemoveFile(link + "\\secret.txt", error));
  EXPECT_FALSE(files.MoveOver(link + "\\secret.txt", link + "\\moved.txt", error));
}

// Links as Wine shows them: Unix symbolic links that the test's script made
// in the prefix (ORV_LINKS_FOLDER), to a folder, to a file, and out of every
// drive.
TEST_F(WinFileSystemTest, LinksOfTheDriveAreListedButNeverFollowed) {
  char folder[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("ORV_LINKS_FOLDER", folder, MAX_PATH);
  // Skipped when the variable is not set, or when its value does not fit the buffer.
  if (length == 0 || length >= MAX_PATH) GTEST_SKIP() << "the links are made by win_file_system_test.sh";
  const std::string links = folder;

  std::string error;
  std::vector<FolderItem> items;
  ASSERT_TRUE(files_->ListFolder(links, 100, items, error)) << error;
  std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
  ASSERT_EQ(items.size(), 4u);
  // Wine shows a link to a file as that file, so only links to folders
  // are links here.
  const char* const names[] = {"dirlink", "filelink", "outlink", "target"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(items[i].name, names[i]);
    // After the sort, entries 0 and 2 are dirlink and outlink, the links to folders.
    const bool link = i == 0 || i == 2;
    EXPECT_EQ(items[i].status.IsLink(), link);
    EXPECT_EQ((items[i].status.attributes & kAttributeReparsePoint) != 0, link);
  }
  WIN32_FIND_DATAA data;
  // The raw attributes and tag are only printed, for the log.
  const ScopedFind found(FindFirstFileA((links + "\\dirlink").c_str(), &data));
  std::cout << "a link of the drive: attributes 0x" << std::hex << data.dwFileAttributes << ", tag 0x"
            << data.dwReserved0 << std::dec << "\n";

  ExpectNeverFollowed(*files_, links + "\\dirlink", true);
  // Wine shows the link to a file as the file, so it reads like one.
  EXPECT_EQ(ReadAll(*files_, links + "\\filelink"), "secret");
  ExpectNeverFollowed(*files_, links + "\\outlink", true);
  // Nothing outside the drive is reached through outlink, not even a nested folder.
  EXPECT_FALSE(files_->ListFolder(links + "\\outlink\\etc\\", 100, items, error));
  EXPECT_EQ(ReadAll(*files_, links + "\\outlink\\etc\\hostname").front(), '<');
  // The earlier MakeFolder through dirlink made nothing in the target.
  EXPECT_FALSE(Exists(links + "\\target\\new"));
  EXPECT_EQ(ReadText(links + "\\target\\secret.txt"), "secret");
  // The target itself, reached without a link, still reads normally.
  EXPECT_EQ(ReadAll(*files_, links + "\\target\\secret.txt"), "secret");
}

// Links made with the system's own calls, where the system makes them.
TEST_F(WinFileSystemTest, LinksTheSystemMakesAreListedButNeverFollowed) {
  ASSERT_TRUE(CreateDirectoryA(At("target").c_str(), nullptr));
  WriteText(At("target\\secret.txt"), "secret");
  std::vector<std::string> made;
  // A junction counts only if the folder really became a reparse point.
  if (MakeJunction(At("junction"), At("target")) && IsReparsePoint(At("junction"))) made.push_back("junction");
  // Gives nothing when kernel32 has no such export, which the condition checks before calling.
  const auto make_link = SystemFunction<CreateSymbolicLinkFn>(SystemLibrary("kernel32.dll"), "CreateSymbolicLinkA");
  if (make_link && make_link(At("dirlink").c_str(), At("target").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      IsReparsePoint(At("dirlink"))) {
    made.push_back("dirlink");
  }
  // Said, not hidden: the links of the drive are tested in any case.
  if (made.empty()) GTEST_SKIP() << "this system makes no junction or symbolic link through its calls";
  // Every made link gets the same refusals through the tested FileSystem.
  for (const std::string& link : made) ExpectNeverFollowed(*files_, At(link), true);
  // The secret behind the links is unchanged by the attempts.
  EXPECT_EQ(ReadText(At("target\\secret.txt")), "secret");
}

TEST(FileTypeInfoTest, AsksByTheExtensionAloneAndCreatesNothing) {
  // The shell lookups behind FileTypeInfo run with COM set up on this thread, undone at the end.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const std::string missing = "C:\\orv_never_made_" + std::to_string(GetCurrentProcessId());
  // The folder is never made, so the type can only come from the extension.
  const FileType text = FileTypeInfo(missing + "\\notes.txt");
  EXPECT_GE(text.icon_index, 0);
  EXPECT_TRUE(text.icon);
  EXPECT_FALSE(text.type_name.empty());
  std::cout << ".txt: icon " << text.icon_index << ", type \"" << text.type_name << "\"\n";

  // The same type for the same extension, whatever the rest of the name.
  for (const char* name : {"other.TXT", "..\\..\\x.txt", "\\\\server\\share\\y.txt", "con.txt"}) {
    const FileType same = FileTypeInfo(name);
    EXPECT_EQ(same.type_name, text.type_name) << name;
    EXPECT_EQ(same.icon_index, text.icon_index) << name;
  }
  const FileType none = FileTypeInfo("README");
  EXPECT_GE(none.icon_index, 0);
  const FileType odd = FileTypeInfo("strange.ext:stream");  // no plain extension: asked as a name without one
  EXPECT_EQ(odd.type_name, none.type_name);

  // Asking made neither the missing folder nor a temporary file with the orvtemp prefix.
  EXPECT_FALSE(Exists(missing));
  char temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  WIN32_FIND_DATAA data;
  const ScopedFind made(FindFirstFileA((std::string(temp) + "orvtemp*").c_str(), &data));
  EXPECT_FALSE(made);
  CoUninitialize();
}

}  // namespace
}  // namespace orv
