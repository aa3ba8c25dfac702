/*
 * Tests the selection walks, listings and overwrite questions against a RootedFileSystem over a
 * temporary folder, where files written under "root/C/" are reached as drive C:. Then FileSender
 * is run over a RecordingLink that decodes each message, so the sequence of chunks, percentages
 * and drain calls can be compared as text through Offsets. A LongerFiles wrapper overstates every
 * size to force a short read.
 */
#include "transfer/transfer_selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "transfer/rooted_file_system.h"
#include "transfer/transfer_sender.h"
#include "transfer/transfer_test_support.h"

namespace orv {
namespace {

TEST(TransferSelection, ExpansionGivesTheFilesBelowWithoutLinksOrRefusedItems) {
  TempRoot temp;
  temp.Write("root/C/sel/a.txt", "a");
  temp.Write("root/C/sel/sub/b.txt", "bb");
  temp.Write("root/C/sel/sub/deeper/c.txt", "ccc");
  temp.Write("root/C/one.txt", "1");
  // A link inside the selection points to a folder outside the root; secret.txt must not show up
  // in the expansion.
  ASSERT_EQ(::symlink(temp.Host("outside").c_str(), temp.Host("root/C/sel/link").c_str()), 0);
  temp.Write("outside/secret.txt", "s");
  RootedFileSystem files(temp.Root());
  PathList expanded =
      ExpandSelection(files, {"C:\\sel", "C:\\one.txt", "C:\\sel\\..\\one.txt", "C:\\missing", "\\\\?\\C:\\one.txt"});
  std::sort(expanded.begin(), expanded.end());
  EXPECT_EQ(expanded,
            (PathList{"C:\\one.txt", "C:\\sel\\a.txt", "C:\\sel\\sub\\b.txt", "C:\\sel\\sub\\deeper\\c.txt"}));
  // The trailing backslash of "C:\sel\" is kept as given, while the missing file and the link are
  // not reported.
  EXPECT_EQ(ExistingPaths(files, {"C:\\one.txt", "C:\\sel\\", "C:\\nope.txt", "C:\\sel\\link"}),
            (PathList{"C:\\one.txt", "C:\\sel\\"}));
  // One byte from one.txt plus two from b.txt makes 3; the missing file and the folder add
  // nothing.
  EXPECT_EQ(TotalSize(files, {"C:\\one.txt", "C:\\sel\\sub\\b.txt", "C:\\nope.txt", "C:\\sel"}), 3);
}

TEST(TransferSelection, ListingsGiveDotDotBelowADriveAndErrorsForRefusedPaths) {
  TempRoot temp;
  temp.Write("root/C/dir/f.txt", "12345");
  RootedFileSystem files(temp.Root());
  const ListAnswer top = BuildListing(files, "");
  ASSERT_TRUE(top.ok);
  // The top level has two entries; only the first, drive C: with kind 3, is checked.
  ASSERT_EQ(top.entries.size(), 2u);
  EXPECT_EQ(top.entries[0].name, "C:\\");
  EXPECT_EQ(top.entries[0].kind, 3);
  const ListAnswer root = BuildListing(files, "C:\\");
  ASSERT_EQ(root.entries.size(), 1u);  // no ".." at a drive root
  EXPECT_EQ(root.entries[0].name, "dir");
  // The folder's kind comes from its attribute bits, which here equal kFolderAttribute alone.
  EXPECT_EQ(root.entries[0].kind, kFolderAttribute);
  const ListAnswer dir = BuildListing(files, "C:\\dir\\");
  ASSERT_EQ(dir.entries.size(), 2u);
  EXPECT_EQ(dir.entries[0].name, "..");
  // Five bytes, from "12345".
  EXPECT_EQ(dir.entries[1].size, 5);
  const ListAnswer missing = BuildListing(files, "C:\\nowhere\\");
  // A folder that does not exist still gives ok, just with no entries.
  EXPECT_TRUE(missing.ok);
  EXPECT_TRUE(missing.entries.empty());
  // Each of these is refused: a ".." part, a "\\?\" prefix, a relative path and the reserved name
  // CON. Each gets an error answer that keeps the path as asked.
  for (const char* refused : {"C:\\dir\\..\\", "\\\\?\\C:\\", "..\\", "C:\\CON\\"}) {
    const ListAnswer answer = BuildListing(files, refused);
    EXPECT_FALSE(answer.ok) << refused;
    EXPECT_FALSE(answer.error.empty()) << refused;
    EXPECT_EQ(answer.path, refused);
  }
}

TEST(TransferSelection, OverwriteAnswersKeepSkipOrCancel) {
  using A = OverwriteAnswer;
  struct Case {
    const char* name;
    std::vector<A> answers;
    PathList kept;
    std::size_t asked;
  };
  // Only the first two entries match a destination (A and C), so at most two questions are asked.
  // The blank entry and the unknown one are passed over.
  const PathList existing = {"c:\\D\\A", " C:\\d\\c ", "", "C:\\D\\unknown"};
  const Case cases[] = {
      {"yes to each", {A::kYes, A::kYes}, {"C:\\D\\A", "C:\\D\\B", "C:\\D\\C"}, 2},
      {"yes, all stops asking", {A::kYesAll}, {"C:\\D\\A", "C:\\D\\B", "C:\\D\\C"}, 1},
      {"no skips only that file", {A::kNo, A::kYes}, {"C:\\D\\B", "C:\\D\\C"}, 2},
      {"cancel sends nothing", {A::kYes, A::kCancel}, {}, 2},
  };
  for (const Case& c : cases) {
    PathPair pair{{"S\\A", "S\\B", "S\\C"}, {"C:\\D\\A", "C:\\D\\B", "C:\\D\\C"}};
    std::size_t asked = 0;
    // Answers are used in order; asking more often than a case lists would read past its vector,
    // so `asked` also proves when questions stop.
    const bool ok = DecideOverwrites(pair, existing, [&](const std::string&) { return c.answers[asked++]; });
    // In these cases the result is false exactly when Cancel has emptied the pair.
    EXPECT_EQ(ok, !c.kept.empty()) << c.name;
    EXPECT_EQ(pair.destinations, c.kept) << c.name;
    EXPECT_EQ(pair.sources.size(), pair.destinations.size()) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

// Keeps every message the sender gives.
class RecordingLink final : public TransferLink {
 public:
  bool Send(ByteView payload, std::uint8_t participant) override {
    FileChunk chunk;
    EXPECT_TRUE(DecodeTransferMessage(payload, chunk));
    EXPECT_EQ(participant, 7);
    chunks.push_back(std::move(chunk));
    return true;
  }
  void Pace() override { ++paced; }
  void WaitDrained() override { ++drained; }
  std::vector<FileChunk> chunks;
  int paced = 0;
  int drained = 0;
};

// A file system whose files claim to be longer than they are.
class LongerFiles final : public FileSystem {
 public:
  explicit LongerFiles(FileSystem& real) : real_(real) {}
  bool ListRoots(std::vector<FolderItem>& out, std::string& error) override { return real_.ListRoots(out, error); }
  bool ListFolder(std::string_view f, std::size_t m, std::vector<FolderItem>& out, std::string& e) override {
    return real_.ListFolder(f, m, out, e);
  }
  bool Stat(std::string_view path, FileStatus& out, std::string& error) override {
    if (!real_.Stat(path, out, error)) return false;
    out.size += 10;
    return true;
  }
  std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, std::string& error) override {
    return real_.OpenForReading(path, error);
  }
  std::unique_ptr<WritableFile> CreateTempBeside(std::string_view d, std::string& e) override {
    return real_.CreateTempBeside(d, e);
  }
  bool MoveOver(std::string_view f, std::string_view t, std::string& e) override { return real_.MoveOver(f, t, e); }
  bool RemoveFile(std::string_view p, std::string& e) override { return real_.RemoveFile(p, e); }
  bool MakeFolder(std::string_view p, std::string& e) override { return real_.MakeFolder(p, e); }

 private:
  FileSystem& real_;
};

// Writes one entry per chunk: "offset:size", with " last" on a file's last chunk; end-of-transfer
// messages show as "error" when they carry an error text and "end" otherwise.
std::string Offsets(const std::vector<FileChunk>& chunks) {
  std::string text;
  for (const FileChunk& c : chunks) {
    text += c.end_of_transfer
                ? (c.error.empty() ? "end" : "error")
                : std::to_string(c.offset) + ":" + std::to_string(c.data.size()) + (c.last_chunk ? " last" : "");
    text += "; ";
  }
  return text;
}

TEST(FileSender, ChunksEndEachFileAndTheTransferEndsWithItsMarker) {
  TempRoot temp;
  temp.Write("root/C/s/a.bin", std::string(250000, 'a'));
  temp.Write("root/C/s/b.bin", std::string(200000, 'b'));
  temp.Write("root/C/s/e.txt", "");
  RootedFileSystem files(temp.Root());
  std::mutex lock;
  RecordingLink link;
  std::vector<std::int32_t> percents;
  FileSender sender(files, lock, link, [&](const std::string&, std::int32_t p) { percents.push_back(p); });
  sender.Run({{"C:\\s\\a.bin", "C:\\s\\b.bin", "C:\\s\\e.txt"}, {"D:\\a", "D:\\b", "D:\\e"}}, 7);
  // The expected offsets show chunks of 100,000 bytes. a.bin splits into 100,000 + 100,000 +
  // 50,000, b.bin into two full chunks, and the empty file still gets one empty last chunk before
  // the end marker.
  EXPECT_EQ(Offsets(link.chunks),
            "0:100000; 100000:100000; 200000:50000 last; 0:100000; 100000:100000 last; 0:0 last; end; ");
  EXPECT_EQ(link.chunks[2].percentage, 56);  // 250,000 of 450,000
  EXPECT_EQ(link.chunks[5].percentage, 100);
  EXPECT_EQ(link.chunks[5].destination, "D:\\e");
  // Only Run's closing marker sets final.
  EXPECT_TRUE(link.chunks[6].final);
  // WaitDrained is called once for each of the three files.
  EXPECT_EQ(link.drained, 3);
  // Progress is reported before the first chunk is read, while nothing has been sent yet.
  EXPECT_EQ(percents.front(), 0);

  RecordingLink failing;
  FileSender missing(files, lock, failing, [](const std::string&, std::int32_t) {});
  // The missing first file ends the run with an error report, so a.bin is never sent; the end
  // marker still follows.
  missing.Run({{"C:\\s\\nope.bin", "C:\\s\\a.bin"}, {"D:\\x", "D:\\a"}}, 7);
  EXPECT_EQ(Offsets(failing.chunks), "error; end; ");

  // A file that gives fewer bytes than its size ends with an error report,
  // never with made-up data.
  LongerFiles longer(files);
  RecordingLink short_link;
  FileSender short_sender(longer, lock, short_link, [](const std::string&, std::int32_t) {});
  // The wrapper makes b.bin claim 200,010 bytes: the two full chunks are read, then the 10-byte
  // read gets nothing and the run ends with an error.
  short_sender.Run({{"C:\\s\\b.bin"}, {"D:\\b"}}, 7);
  EXPECT_EQ(Offsets(short_link.chunks), "0:100000; 100000:100000; error; end; ");
}

TEST(FileSender, PercentagesNeverDivideByZero) {
  // A total of 0 gives 100 rather than a division. 1/3 rounds to 33 and 2/3 to 67, and 7 of 5 is
  // clamped to 5 of 5.
  EXPECT_EQ(Percentage(0, 0), 100);
  EXPECT_EQ(Percentage(5, 0), 100);
  EXPECT_EQ(Percentage(1, 3), 33);
  EXPECT_EQ(Percentage(2, 3), 67);
  EXPECT_EQ(Percentage(7, 5), 100);
}

}  // namespace
}  // namespace orv
