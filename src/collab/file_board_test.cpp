/*
 * Tests the board's free functions over tables of cases, then FileBoardClient against FakeBoard, a
 * relay kept in memory, with the platform's BoardFiles in a temporary folder and a codec under a
 * fixed session key. The fake records each upload offset and can refuse uploads, block on each
 * piece, or shift the download total after the first piece, which is how the tests reach the
 * client's error paths. Most tests call Upload and Download directly on the test thread; only the
 * worker test goes through StartUpload and StartDownload, using events so that Cancel lands while
 * the first piece is in flight.
 */
#include "collab/file_board.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/event.h"
#include "transfer/transfer_test_support.h"

namespace orv {
namespace {

TEST(FileBoardListing, ItemsBecomeEntries) {
  // The cases show that the ".incomplete" suffix is stripped again and again and without regard to
  // case, that a size that is not a number, or is missing, reads as 0, that one past the int32
  // range is clamped to 0x7FFFFFFF, and that the last item needs no closing ";".
  const struct {
    std::string listing;
    std::vector<FileBoardEntry> entries;
  } cases[] = {
      {"", {}},
      {"a.txt:1000;b:0;", {{"a.txt", 1000, false}, {"b", 0, false}}},
      {"a.txt.incomplete:1000;", {{"a.txt", 1000, true}}},
      {"x.incomplete.INCOMPLETE:5;", {{"x", 5, true}}},
      {";;:7;.incomplete:3;c:12", {{"c", 12, false}}},  // no names, and no ";" after the last
      {"d:x;e;f:99999999999;", {{"d", 0, false}, {"e", 0, false}, {"f", 0x7FFFFFFF, false}}},
      {"g:h:1;", {{"g", 0, false}}},  // the size follows the first ":"
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBoardListing(c.listing), c.entries) << c.listing;
}

TEST(FileBoardListing, AtMostTheCappedCount) {
  std::string listing;
  // Each item is 4 bytes, so this makes ten items more than the cap; identical names are still
  // counted one by one, so the result holds exactly kMostBoardEntries entries.
  for (std::size_t i = 0; i < kMostBoardEntries + 10; ++i) listing += "n:1;";
  EXPECT_EQ(ParseBoardListing(listing).size(), kMostBoardEntries);
}

TEST(FileBoardNames, SanitisedForTheBoardAndAFolder) {
  // An 80-byte base plus ".txt" passes kBoardNameMax, so the expected name cuts the base to
  // kBoardNameMax - 4 and keeps the extension whole, ending exactly at the limit.
  const std::string long_base(80, 'a');
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"C:\\Users\\me\\report.pdf", "report.pdf"},
      {"/home/me/notes.txt", "notes.txt"},
      {"C:\\x\\a:b;c*?\"<>|.txt", "abc.txt"},
      {std::string("tab\tand\x01"
                   "bell.txt"),
       "tabandbell.txt"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"com1.log", "_com1.log"},
      {"name. . ", "name"},
      {"data.incomplete", "data"},
      {"C:\\folder\\", "file"},
      {"...", "file"},
      {long_base + ".txt", std::string(kBoardNameMax - 4, 'a') + ".txt"},
  };
  for (const auto& c : cases) {
    const std::string name = SanitisedBoardName(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_LE(name.size(), kBoardNameMax);
  }
}

TEST(FileBoardNames, UniqueAmongTheEntriesWithoutRegardToCase) {
  const std::vector<FileBoardEntry> board = {
      {"Report.pdf", 1, false}, {"report[1].pdf", 1, false}, {"notes", 1, false}};
  const std::vector<FileBoardEntry> one = {{"Report.pdf", 1, false}};
  EXPECT_EQ(UniqueBoardName("report.pdf", {}), "report.pdf");
  EXPECT_EQ(UniqueBoardName("report.pdf", one), "report[1].pdf");
  // "Report.pdf" matches without regard to case and "report[1].pdf" is taken too, so the number
  // moves on to 2.
  EXPECT_EQ(UniqueBoardName("report.pdf", board), "report[2].pdf");
  EXPECT_EQ(UniqueBoardName("notes", board), "notes[1]");
  // The name is already kBoardNameMax long; "[1]" adds 3 bytes, so the base loses 3 and the result
  // is kBoardNameMax - 7 z's, then "[1].txt".
  const std::string longest(kBoardNameMax - 4, 'z');
  const std::vector<FileBoardEntry> full = {{longest + ".txt", 1, false}};
  const std::string unique = UniqueBoardName(longest + ".txt", full);
  EXPECT_EQ(unique, std::string(kBoardNameMax - 7, 'z') + "[1].txt");
}

TEST(FileBoardNames, EntryTextShowsKilobytesAndTheIncompleteMark) {
  EXPECT_EQ(BoardEntryText({"a.txt", 1000, true}, "Incomplete"), "a.txt (1KB) Incomplete");
  EXPECT_EQ(BoardEntryText({"b.bin", 4096, false}, "Incomplete"), "b.bin (4KB) ");
  EXPECT_EQ(BoardEntryText({"c", 0, false}, "Incomplete"), "c (0KB) ");
  // The size is rounded to the nearest KB: 4700 / 1024 is about 4.59, giving 5, and 1000 / 1024
  // gives 1 above; a complete entry still keeps the space after "KB)".
  EXPECT_EQ(BoardEntryText({"d", 4700, false}, "Incomplete"), "d (5KB) ");
}

TEST(FileBoardAnswers, NumbersThatCannotBeTrueAreRefused) {
  const auto answer = [](std::int32_t total, std::size_t piece) {
    BoardDownloadAnswer a;
    a.header.success = true;
    a.total = total;
    a.piece.assign(piece, 1);
    return a;
  };
  BoardDownloadAnswer failed = answer(100, 10);
  failed.header.success = false;
  const struct {
    const char* what;
    BoardDownloadAnswer answer;
    std::int32_t offset;
    std::int32_t total_before;
    bool plausible;
  } cases[] = {
      {"first piece", answer(14000, 7000), 0, 0, true},
      {"last piece", answer(14000, 7000), 7000, 14000, true},
      {"a failure", failed, 0, 0, false},
      {"zero piece", answer(14000, 0), 0, 0, false},
      {"zero total", answer(0, 16), 0, 0, false},
      {"negative total", answer(-16, 16), 0, 0, false},
      {"changing total", answer(14016, 7000), 7000, 14000, false},
      {"piece past the total", answer(7016, 7000), 7000, 7016, false},
      {"piece larger than 7,000", answer(20000, 7001), 0, 0, false},
      {"total past the cap", answer(static_cast<std::int32_t>(kBoardContentMax + 16), 16), 0, 0, false},
  };
  for (const auto& c : cases) {
    // `total` starts from total_before, so the later-piece cases check against a total set
    // earlier: in "changing total", 14016 differs from 14000, and in "piece past the total", 7000
    // + 7000 ends beyond 7016.
    std::int32_t total = c.total_before;
    EXPECT_EQ(PlausibleBoardPiece(c.answer, c.offset, total), c.plausible) << c.what;
  }
}

// A board in memory, as the relay keeps one, whose answers a test can spoil.
class FakeBoard final : public BoardRequests {
 public:
  bool BoardList(std::string& listing, std::string&) override {
    listing.clear();
    // std::map lists the files in name order, each as "name:size;".
    for (const auto& [name, data] : files) listing += name + ":" + std::to_string(data.size()) + ";";
    return true;
  }
  bool BoardUpload(const std::string& name, std::int32_t total, std::int32_t offset, ByteView piece,
                   std::string& error) override {
    // The offset is recorded before a refusal, so a refused piece still counts as sent.
    offsets.push_back(offset);
    if (on_upload) on_upload();
    if (refuse_upload) {
      error = "file board full";
      return false;
    }
    Bytes& data = files[name];
    // A piece at offset 0 starts the file afresh, so uploading under an existing name replaces its
    // content instead of appending to it.
    if (offset == 0) data.clear();
    data.insert(data.end(), piece.begin(), piece.end());
    // Checks that the client never sends more bytes than the total it declared.
    EXPECT_LE(data.size(), static_cast<std::size_t>(total));
    return true;
  }
  bool BoardDownload(const std::string& name, std::int32_t offset, BoardDownloadAnswer& answer,
                     std::string& error) override {
    const auto it = files.find(name);
    if (it == files.end()) {
      error = "no such file";
      return false;
    }
    const Bytes& data = it->second;
    answer.header.success = true;
    // The shift applies only from the second piece on: the first answer sets the client's total
    // and later answers differ from it.
    answer.total = static_cast<std::int32_t>(data.size()) + (offset > 0 ? total_shift : 0);
    // The start is clamped to the data's size, so an offset past the end yields an empty piece
    // rather than an iterator out of range.
    const std::size_t start = std::min(data.size(), static_cast<std::size_t>(offset));
    answer.piece.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                        data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), start + kBoardPieceMax)));
    return true;
  }
  // A missing name gives false with no error text.
  bool BoardRemove(const std::string& name, std::string&) override { return files.erase(name) == 1; }

  std::map<std::string, Bytes> files;
  std::vector<std::int32_t> offsets;
  std::function<void()> on_upload;
  bool refuse_upload = false;
  std::int32_t total_shift = 0;
};

class FileBoardClientTest : public ::testing::Test {
 protected:
  FileBoardClientTest() : files_(MakeBoardFiles()), client_(board_, *files_, codec_) {
    PayloadCodec::Key key{};
    key.fill(0x5A);
    codec_.SetSessionKey(key);
  }

  std::string Path(const std::string& name) const { return temp_.Host("root/C/" + name); }

  // Members are destroyed in reverse order, so client_ goes first and its destructor's Stop runs
  // while board_, codec_ and files_ still exist.
  TempRoot temp_;
  FakeBoard board_;
  PayloadCodec codec_;
  std::unique_ptr<BoardFiles> files_;
  FileBoardClient client_;
};

TEST_F(FileBoardClientTest, UploadedFileComesBackUnderAUniqueName) {
  temp_.Write("root/C/report.pdf", "the report");
  board_.files["Report.pdf"] = codec_.Encode(Bytes{1, 2, 3});
  EXPECT_EQ(client_.Upload(Path("report.pdf")), "");
  // The board already holds "Report.pdf", which matches "report.pdf" without regard to case, so
  // the upload gets "[1]".
  EXPECT_EQ(client_.LastName(), "report[1].pdf");
  const Bytes& stored = board_.files["report[1].pdf"];
  // The coded content comes in whole blocks of 16 bytes.
  EXPECT_EQ(stored.size() % 16, 0u);
  EXPECT_EQ(codec_.Decode(stored), Bytes(std::string_view("the report").begin(), std::string_view("the report").end()));
  EXPECT_EQ(client_.Download("report[1].pdf", Path("copy.pdf")), "");
  EXPECT_EQ(temp_.Read("root/C/copy.pdf"), "the report");
  // Only the source and the copy remain: the temporary file was put in the destination's place on
  // commit.
  EXPECT_EQ(temp_.Names("root/C"), (std::set<std::string>{"copy.pdf", "report.pdf"}));  // no temporary left
}

TEST_F(FileBoardClientTest, CodedContentOf14000BytesTravelsAsTwoPieces) {
  // 4 bytes of length, 13,996 of data: exactly 14,000 coded.
  temp_.Write("root/C/big.bin", std::string(13996, 'b'));
  EXPECT_EQ(client_.Upload(Path("big.bin")), "");
  // 14,000 coded bytes in pieces of 7,000 make exactly two uploads, at 0 and at 7000, with no
  // empty third piece.
  EXPECT_EQ(board_.offsets, (std::vector<std::int32_t>{0, 7000}));
  EXPECT_EQ(board_.files["big.bin"].size(), 14000u);
}

TEST_F(FileBoardClientTest, UploadErrorsAreWordedForTheUser) {
  temp_.Write("root/C/empty.txt", "");
  // An empty file is refused with a message naming its path; a missing file gets the system's
  // text; a refused upload passes the relay's text through unchanged.
  EXPECT_EQ(client_.Upload(Path("empty.txt")), "File " + Path("empty.txt") + " doesn't contain data.");
  EXPECT_NE(client_.Upload(Path("missing.txt")), "");
  temp_.Write("root/C/a.txt", "a");
  board_.refuse_upload = true;
  EXPECT_EQ(client_.Upload(Path("a.txt")), "file board full");
}

TEST_F(FileBoardClientTest, ReadingRefusesATooLargeFileBeforeReadingIt) {
  temp_.Write("root/C/six.bin", "123456");
  Bytes content;
  std::string error;
  // With a limit of 5 the 6-byte file is refused and `content` stays empty; a limit equal to the
  // size is accepted.
  EXPECT_EQ(files_->ReadWhole(Path("six.bin"), 5, content, error), BoardRead::kTooLarge);
  EXPECT_TRUE(content.empty());
  EXPECT_EQ(files_->ReadWhole(Path("six.bin"), 6, content, error), BoardRead::kRead);
  EXPECT_EQ(content.size(), 6u);
}

TEST_F(FileBoardClientTest, FailedDownloadsLeaveTheDestinationAlone) {
  temp_.Write("root/C/keep.txt", "original");
  board_.files["junk"] = Bytes(32, 0xEE);  // does not decode under the key
  EXPECT_EQ(client_.Download("junk", Path("keep.txt")), kBoardNotDecoded);
  EXPECT_EQ(client_.Download("absent", Path("keep.txt")), "no such file");
  board_.files["two"] = codec_.Encode(Bytes(9000, 7));
  board_.total_shift = 16;  // the total changes after the first piece
  // 9,000 bytes coded need a second piece, whose shifted total no longer matches the first, so the
  // download stops with kBoardBadAnswer.
  EXPECT_EQ(client_.Download("two", Path("keep.txt")), kBoardBadAnswer);
  EXPECT_EQ(temp_.Read("root/C/keep.txt"), "original");
  EXPECT_EQ(temp_.Names("root/C"), (std::set<std::string>{"keep.txt"}));
  // A destination in a folder that does not exist fails when the writer is created; rfind with
  // position 0 tests only that the text starts with the prefix.
  EXPECT_EQ(client_.Download("two", temp_.Host("root/Z/no/such/folder/x")).rfind("Could not open local file: ", 0), 0u);
}

TEST_F(FileBoardClientTest, WorkerRunsOneTransferAndStopsAfterTheCurrentPieceOnCancel) {
  temp_.Write("root/C/big.bin", std::string(30000, 'c'));
  Event ended{ResetMode::kManual};
  // Starts true so that the ended hook's false after the cancelled upload is seen.
  bool downloaded = true;
  FileBoardClient::Hooks hooks;
  hooks.ended = [&](bool d) {
    downloaded = d;
    ended.Set();
  };
  // A second client, since the fixture's has no hooks.
  FileBoardClient client(board_, *files_, codec_, hooks);
  Event first_piece{ResetMode::kManual}, go_on{ResetMode::kManual};
  board_.on_upload = [&] {
    first_piece.Set();
    // Holds the worker inside its first piece until the test has checked the mode, tried a second
    // start and cancelled.
    go_on.Wait();
  };
  ASSERT_TRUE(client.StartUpload(Path("big.bin")));
  first_piece.Wait();
  EXPECT_EQ(client.Mode(), BoardMode::kUpload);
  EXPECT_FALSE(client.StartDownload("big.bin", Path("x")));  // busy
  client.Cancel();
  go_on.Set();
  ended.Wait();
  // Cancel took effect after the first piece: 30,000 bytes would need more pieces, yet only one
  // offset was sent.
  EXPECT_EQ(board_.offsets.size(), 1u);
  EXPECT_FALSE(downloaded);
  EXPECT_EQ(client.Mode(), BoardMode::kIdle);
  EXPECT_EQ(client.TakeError(), kBoardCancelledUpload);
  // TakeError clears the text, so a second call returns empty.
  EXPECT_EQ(client.TakeError(), "");
  board_.on_upload = nullptr;
  board_.files["done.bin"] = codec_.Encode(Bytes(10, 1));
  // The event resets manually, so it must be reset before waiting for the second transfer's end.
  ended.Reset();
  ASSERT_TRUE(client.StartDownload("done.bin", Path("done.bin")));
  ended.Wait();
  EXPECT_TRUE(downloaded);
  EXPECT_EQ(client.LastLocalPath(), Path("done.bin"));
  client.Stop();
}

TEST_F(FileBoardClientTest, RefreshReplacesTheEntries) {
  board_.files["a"] = Bytes(16);
  EXPECT_TRUE(client_.Refresh());
  EXPECT_EQ(client_.Entries(), (std::vector<FileBoardEntry>{{"a", 16, false}}));
}

}  // namespace
}  // namespace orv
