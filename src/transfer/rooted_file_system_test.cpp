/*
 * Runs RootedFileSystem against a temporary tree from TempRoot. That tree holds drive folders
 * under "root" and an "outside" folder that must never be reached. The tests check how drive paths
 * map to host folders, what listings and the top level show, how links and paths the rules refuse
 * are turned away, and a full cycle of writing a temporary file, setting its size and time, then
 * renaming it over its target. They also cover making folders, removing files, and converting file
 * times.
 */
#include "transfer/rooted_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "transfer/transfer_test_support.h"

namespace orv {
namespace {

// The 7-byte buffer forces many Read calls, so partial reads and the zero-byte end are exercised.
// A failed open comes back as the error text in angle brackets.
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

TEST(RootedFileSystem, DrivePathsMapBelowTheRoot) {
  TempRoot temp;
  temp.Write("root/C/docs/a.txt", "hello");
  RootedFileSystem files(temp.Root());
  ASSERT_TRUE(files.Ok());
  EXPECT_EQ(ReadAll(files, "C:\\docs\\a.txt"), "hello");
  // Lower-case drive letters and forward slashes reach the same file.
  EXPECT_EQ(ReadAll(files, "c:/docs/a.txt"), "hello");

  FileStatus status;
  std::string error;
  ASSERT_TRUE(files.Stat("C:\\docs\\a.txt", status, error)) << error;
  EXPECT_EQ(status.size, 5);
  EXPECT_FALSE(status.IsFolder());
  ASSERT_TRUE(files.Stat("C:\\docs\\", status, error)) << error;
  EXPECT_TRUE(status.IsFolder());
  ASSERT_TRUE(files.Stat("C:\\", status, error)) << error;
  EXPECT_TRUE(status.IsFolder());
  // No "E" folder exists under the root, so there is no such drive, and the error text must be
  // filled in.
  EXPECT_FALSE(files.Stat("E:\\", status, error));  // no such drive
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(files.Stat("C:\\docs\\missing.txt", status, error));
}

// Of the nine entries in "dir", only one.txt, sub and two.bin should be listed. The colon,
// semicolon and trailing-dot names, the link and the pipe are all dropped.
TEST(RootedFileSystem, ListingsGiveFilesAndFoldersButNoLinksOrUnusableNames) {
  TempRoot temp;
  temp.Write("root/C/dir/one.txt", "1");
  temp.Write("root/C/dir/two.bin", "22");
  temp.Write("root/C/dir/sub/deep.txt", "x");
  temp.Write("root/C/dir/bad:name", "x");
  temp.Write("root/C/dir/semi;colon", "x");
  temp.Write("root/C/dir/trailing.", "x");
  ASSERT_EQ(::symlink(temp.Host("outside").c_str(), temp.Host("root/C/dir/link").c_str()), 0);
  ASSERT_EQ(::mkfifo(temp.Host("root/C/dir/pipe").c_str(), 0600), 0);
  RootedFileSystem files(temp.Root());
  std::vector<FolderItem> items;
  std::string error;
  ASSERT_TRUE(files.ListFolder("C:\\dir\\", 100, items, error)) << error;
  std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "one.txt");
  EXPECT_EQ(items[0].status.size, 1);
  EXPECT_EQ(items[1].name, "sub");
  EXPECT_TRUE(items[1].status.IsFolder());
  EXPECT_EQ(items[2].name, "two.bin");
  EXPECT_EQ(items[2].status.size, 2);

  // The call succeeds even though the folder holds more entries than the cap of 2.
  ASSERT_TRUE(files.ListFolder("C:\\dir", 2, items, error));
  EXPECT_EQ(items.size(), 2u);  // capped
  ASSERT_TRUE(files.ListFolder("C:\\", 100, items, error));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "dir");
  // Listing a file fails because the leaf is opened as a folder.
  EXPECT_FALSE(files.ListFolder("C:\\dir\\one.txt", 100, items, error));
  EXPECT_FALSE(files.ListFolder("C:\\nowhere\\", 100, items, error));
}

TEST(RootedFileSystem, TopLevelGivesDrivesInLetterOrderThenDesktopAndDocuments) {
  TempRoot temp;  // drives C and D
  std::filesystem::create_directories(temp.Host("root/A"));
  temp.Write("root/C/Users/zed/Desktop/x.txt", "x");
  temp.Write("root/C/Users/peer/Desktop/y.txt", "y");
  temp.Write("root/C/Users/peer/Documents/z.txt", "z");
  temp.Write("root/Q", "a file is no drive");
  ASSERT_EQ(::symlink(temp.Host("outside").c_str(), temp.Host("root/E").c_str()), 0);
  RootedFileSystem files(temp.Root());
  std::vector<FolderItem> items;
  std::string error;
  ASSERT_TRUE(files.ListRoots(items, error)) << error;
  std::vector<std::string> seen;
  for (const FolderItem& item : items) {
    seen.push_back(item.name + " " + std::to_string(item.kind) + " " + item.description);
  }
  // A comes first as a removable disk drive, then the fixed drives. Q, a file, and E, a link, are
  // absent. peer is chosen over zed for the desktop because it sorts first.
  EXPECT_EQ(seen, (std::vector<std::string>{"A:\\ 2 Disk drive", "C:\\ 3 ", "D:\\ 3 ", "C:\\Users\\peer\\Desktop 1000 ",
                                            "C:\\Users\\peer\\Documents 1005 "}));
  // A drive's attributes carry its kind value.
  EXPECT_EQ(items[1].status.attributes, 3u);
  EXPECT_TRUE(items[3].status.IsFolder());
}

// Links cover three spots: a folder inside C, a file inside C, and the drive letter E itself. Each
// operation must fail with error text.
TEST(RootedFileSystem, LinksOutOfTheRootAreNeverFollowed) {
  TempRoot temp;
  temp.Write("outside/secret.txt", "secret");
  ASSERT_EQ(::symlink(temp.Host("outside").c_str(), temp.Host("root/C/out").c_str()), 0);
  ASSERT_EQ(::symlink(temp.Host("outside/secret.txt").c_str(), temp.Host("root/C/file.txt").c_str()), 0);
  ASSERT_EQ(::symlink(temp.Host("outside").c_str(), temp.Host("root/E").c_str()), 0);
  temp.Write("root/C/ok.txt", "ok");
  RootedFileSystem files(temp.Root());
  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  std::string error;
  FileStatus status;
  std::vector<FolderItem> items;
  const Case cases[] = {
      {"stat through a folder link", [&] { return files.Stat("C:\\out\\secret.txt", status, error); }},
      {"stat of a file link", [&] { return files.Stat("C:\\file.txt", status, error); }},
      {"stat of a drive link", [&] { return files.Stat("E:\\secret.txt", status, error); }},
      {"read through a folder link", [&] { return files.OpenForReading("C:\\out\\secret.txt", error) != nullptr; }},
      {"read a file link", [&] { return files.OpenForReading("C:\\file.txt", error) != nullptr; }},
      {"read through a drive link", [&] { return files.OpenForReading("E:\\secret.txt", error) != nullptr; }},
      {"list a folder link", [&] { return files.ListFolder("C:\\out\\", 10, items, error); }},
      {"list a drive link", [&] { return files.ListFolder("E:\\", 10, items, error); }},
      {"temporary file through a link", [&] { return files.CreateTempBeside("C:\\out\\new.txt", error) != nullptr; }},
      {"folder through a link", [&] { return files.MakeFolder("C:\\out\\new", error); }},
      {"delete through a link", [&] { return files.RemoveFile("C:\\out\\secret.txt", error); }},
      {"move through a link", [&] { return files.MoveOver("C:\\ok.txt", "C:\\out\\secret.txt", error); }},
      {"move a link", [&] { return files.MoveOver("C:\\file.txt", "C:\\moved.txt", error); }},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // The outside tree must be unchanged, and the source of the failed move must still hold its
  // content.
  EXPECT_EQ(temp.Read("outside/secret.txt"), "secret");
  EXPECT_EQ(temp.Names("outside"), (std::set<std::string>{"secret.txt"}));
  EXPECT_EQ(temp.Read("root/C/ok.txt"), "ok");
}

// Each path is refused by the rules before anything is opened, including relative, host-style and
// empty paths.
TEST(RootedFileSystem, PathsTheRulesRefuseReachNothing) {
  TempRoot temp;
  temp.Write("outside/secret.txt", "secret");
  temp.Write("root/C/a.txt", "a");
  RootedFileSystem files(temp.Root());
  for (const char* path : {"C:\\..\\..\\outside\\secret.txt", "C:\\a\\..\\a.txt", "\\\\?\\C:\\a.txt", "C:a.txt",
                           "C:\\a.txt:stream", "C:\\CON", "..\\outside\\secret.txt", "/etc/passwd", ""}) {
    std::string error;
    FileStatus status;
    EXPECT_FALSE(files.Stat(path, status, error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_EQ(files.OpenForReading(path, error), nullptr) << path;
  }
}

TEST(RootedFileSystem, TemporaryFileIsWrittenSizedTimedAndMovedOver) {
  TempRoot temp;
  temp.Write("root/D/in/target.txt", "the old, longer content");
  RootedFileSystem files(temp.Root());
  std::string error;
  std::unique_ptr<WritableFile> file = files.CreateTempBeside("D:\\in\\target.txt", error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_TRUE(file->Path().starts_with("D:\\in\\")) << file->Path();
  EXPECT_EQ(temp.Read("root/D/in/target.txt"), "the old, longer content");  // untouched so far
  const std::string data = "new data";
  const ByteView bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  // The second half is written before the first, which works because writes go to explicit
  // offsets.
  ASSERT_TRUE(file->WriteAt(4, bytes.subspan(4), error)) << error;
  ASSERT_TRUE(file->WriteAt(0, bytes.first(4), error)) << error;
  ASSERT_TRUE(file->SetSize(8, error)) << error;
  const std::int64_t time = FileTimeFromUnix(1600000000, 123456700);
  ASSERT_TRUE(file->SetTime(time, error)) << error;
  ASSERT_TRUE(file->Close(error)) << error;
  // A second Close fails because the descriptor was already given up.
  EXPECT_FALSE(file->Close(error));
  ASSERT_TRUE(files.MoveOver(file->Path(), "D:\\in\\target.txt", error)) << error;
  EXPECT_EQ(temp.Read("root/D/in/target.txt"), "new data");
  EXPECT_EQ(temp.Names("root/D/in"), (std::set<std::string>{"target.txt"}));
  FileStatus status;
  ASSERT_TRUE(files.Stat("D:\\in\\target.txt", status, error));
  EXPECT_EQ(status.time, time);
  EXPECT_EQ(status.size, 8);

  // Two temporary files beside one destination get names of their own.
  std::unique_ptr<WritableFile> first = files.CreateTempBeside("D:\\in\\x", error);
  std::unique_ptr<WritableFile> second = files.CreateTempBeside("D:\\in\\x", error);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->Path(), second->Path());
  // No temporary file can be made when the folder is missing, or when the destination is a drive.
  EXPECT_EQ(files.CreateTempBeside("D:\\missing\\x", error), nullptr);
  EXPECT_EQ(files.CreateTempBeside("D:\\", error), nullptr);  // not into the root above the drives
  // Nothing was created in the root next to the drive folders.
  EXPECT_EQ(temp.Names("root"), (std::set<std::string>{"C", "D"}));
}

// MakeFolder makes one level at a time, while CreateFolders returns "" on success and builds every
// folder up to the last "\".
TEST(RootedFileSystem, FoldersAreMadeOneAtATimeAndFilesRemoved) {
  TempRoot temp;
  RootedFileSystem files(temp.Root());
  std::string error;
  EXPECT_FALSE(files.MakeFolder("C:\\a\\b", error));  // the parent is missing
  EXPECT_FALSE(files.MakeFolder("F:\\", error));      // drives are never made
  EXPECT_EQ(CreateFolders(files, "C:\\a\\b\\"), "");
  EXPECT_TRUE(temp.Exists("root/C/a/b"));
  // The second call fails because its last folder already exists.
  EXPECT_NE(CreateFolders(files, "C:\\a\\b\\"), "");             // the last one exists already
  EXPECT_EQ(CreateFolders(files, "C:\\a\\b\\c\\file.txt"), "");  // text after the last "\" is no folder
  EXPECT_TRUE(temp.Exists("root/C/a/b/c"));
  EXPECT_FALSE(temp.Exists("root/C/a/b/c/file.txt"));
  EXPECT_FALSE(temp.Exists("root/F"));

  temp.Write("root/C/a/f.txt", "x");
  EXPECT_TRUE(files.RemoveFile("C:\\a\\f.txt", error)) << error;
  EXPECT_FALSE(temp.Exists("root/C/a/f.txt"));
  EXPECT_FALSE(files.RemoveFile("C:\\a\\f.txt", error));
  // RemoveFile refuses a folder, and the folder must survive.
  EXPECT_FALSE(files.RemoveFile("C:\\a\\b", error));  // a folder is no file
  EXPECT_TRUE(temp.Exists("root/C/a/b"));
}

// Unix time 0 maps to 116444736000000000, and adding 1 second and 999999999 nanoseconds adds
// 19999999. One unit is therefore 100 nanoseconds, and the final 99 nanoseconds are dropped. The
// loop includes a time just before the Unix epoch, where the seconds turn negative but the
// nanoseconds must stay within [0, 1e9).
TEST(FileTime, ConvertsBetweenTheEpochs) {
  EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000);
  EXPECT_EQ(FileTimeFromUnix(1, 999999999), 116444736019999999);
  for (const std::int64_t time : {std::int64_t{0}, std::int64_t{116444736000000000}, std::int64_t{132000000012345678},
                                  std::int64_t{116444735999999999}}) {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    UnixFromFileTime(time, seconds, nanoseconds);
    EXPECT_GE(nanoseconds, 0);
    EXPECT_LT(nanoseconds, 1000000000);
    EXPECT_EQ(FileTimeFromUnix(seconds, nanoseconds), time);
  }
}

}  // namespace
}  // namespace orv
