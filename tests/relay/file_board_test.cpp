/*
 * Exercises FileBoard, a store of uploaded files that takes each file in order-bound pieces from
 * the participant that began it. While bytes are missing, the listing shows the file with an
 * ".incomplete" suffix and downloads are refused. Two caps apply, on announced bytes and on file
 * count. Bad names and bad pieces are refused case by case, and each refusal leaves the board
 * empty.
 */
#include "file_board.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Builds an upload request with a default identity, since FileBoard takes the uploader's id
// separately as Upload's first argument.
BoardUploadRequest Piece(std::string name, std::int32_t total, std::int32_t offset, std::int32_t length) {
  return {{}, std::move(name), total, offset, length};
}

TEST(FileBoardTest, UploadShowsIncompleteUntilTheLastPieceThenDownloads) {
  // The caps are a byte total and a file count, in that order, as CapsCountTheAnnouncedSizes
  // shows.
  FileBoard board({1000000, 64});
  const Bytes content(14000, 0x5A);
  bool changed = false;
  // The first piece starts the file at offset 0, and the listing already reports the announced
  // 14000, not the 7000 bytes received.
  EXPECT_EQ(board.Upload(3, Piece("a.txt", 14000, 0, 7000), ByteView(content).first(7000), changed), "");
  EXPECT_TRUE(changed);
  EXPECT_EQ(board.Listing(), "a.txt.incomplete:14000;");
  std::int32_t total = 0;
  ByteView piece;
  EXPECT_EQ(board.Download("a.txt", 0, total, piece), "file not ready");
  EXPECT_EQ(board.Upload(3, Piece("a.txt", 14000, 7000, 7000), ByteView(content).subspan(7000), changed), "");
  EXPECT_TRUE(changed);
  EXPECT_EQ(board.Listing(), "a.txt:14000;");
  // Offset 7000 of 14000 yields the remaining 7000 bytes. An offset equal to the total is a valid
  // empty read, while one past it is refused.
  ASSERT_EQ(board.Download("a.txt", 7000, total, piece), "");
  EXPECT_EQ(total, 14000);
  EXPECT_EQ(piece.size(), 7000u);
  ASSERT_EQ(board.Download("a.txt", 14000, total, piece), "");
  EXPECT_TRUE(piece.empty());
  EXPECT_EQ(board.Download("a.txt", 14001, total, piece), "bad offset");
  // Removing the only file must bring the stored byte count back to zero.
  EXPECT_EQ(board.Remove("a.txt"), "");
  EXPECT_EQ(board.Listing(), "");
  EXPECT_EQ(board.StoredBytes(), 0u);
}

TEST(FileBoardTest, RefusesBadPiecesAndNames) {
  FileBoard board({1000000, 64});
  const Bytes data(7001, 1);
  bool changed = false;
  struct Case {
    BoardUploadRequest request;
    std::size_t piece;
    const char* error;
  };
  // Names are refused when empty, when they hold a listing separator ':' or ';', when they end in
  // the incomplete suffix, or when they are 64 characters long. Pieces are refused when they run
  // past the total, exceed 7000 bytes, carry fewer body bytes than announced, or announce a
  // negative total.
  const Case cases[] = {
      {Piece("", 10, 0, 10), 10, "bad file name"},
      {Piece("a:b", 10, 0, 10), 10, "bad file name"},
      {Piece("a;b", 10, 0, 10), 10, "bad file name"},
      {Piece("x.incomplete", 10, 0, 10), 10, "bad file name"},
      {Piece(std::string(64, 'n'), 10, 0, 10), 10, "bad file name"},
      {Piece("a", 10, 0, 11), 11, "bad piece"},        // past the total
      {Piece("a", 7001, 0, 7001), 7001, "bad piece"},  // piece above 7,000
      {Piece("a", 10, 0, 5), 4, "bad piece"},          // body shorter than announced
      {Piece("a", -1, 0, 5), 5, "bad piece"},
      {Piece("a", 10, 5, 5), 5, "no such upload"},  // no start
      {Piece("a", 2000000, 0, 10), 10, "file board full"},
  };
  // A piece at offset 5 with no upload begun gets "no such upload". A 2,000,000-byte announcement
  // exceeds the 1,000,000-byte cap before anything is stored.
  for (const Case& c : cases) {
    EXPECT_EQ(board.Upload(1, c.request, ByteView(data).first(c.piece), changed), c.error) << c.request.name;
  }
  EXPECT_EQ(board.Listing(), "");
}

TEST(FileBoardTest, PiecesMustComeInOrderFromTheUploader) {
  FileBoard board({1000000, 64});
  const Bytes data(10, 1);
  bool changed = false;
  // Participant 1 holds 10 of 30 bytes, so the next piece must come from participant 1, at offset
  // 10, with total 30. Another uploader, offset 20 or total 40 are all refused, and participant 2
  // cannot start "f" afresh.
  ASSERT_EQ(board.Upload(1, Piece("f", 30, 0, 10), data, changed), "");
  EXPECT_EQ(board.Upload(2, Piece("f", 30, 10, 10), data, changed), "no such upload");
  EXPECT_EQ(board.Upload(1, Piece("f", 30, 20, 10), data, changed), "bad piece");
  EXPECT_EQ(board.Upload(1, Piece("f", 40, 10, 10), data, changed), "bad piece");
  EXPECT_EQ(board.Upload(2, Piece("f", 30, 0, 10), data, changed), "file exists");
  // Dropping participant 1's unfinished uploads reports true and leaves the listing empty.
  EXPECT_TRUE(board.DropUnfinishedOf(1));
  EXPECT_EQ(board.Listing(), "");
}

TEST(FileBoardTest, CapsCountTheAnnouncedSizes) {
  FileBoard board({100, 2});
  const Bytes data(10, 1);
  bool changed = false;
  // Caps count announced totals, not bytes received. 60 + 41 = 101 exceeds 100 although only 20
  // bytes have arrived, while 60 + 40 = 100 fits. A third file is then refused by the count cap of
  // 2, however small it is.
  ASSERT_EQ(board.Upload(1, Piece("a", 60, 0, 10), data, changed), "");
  EXPECT_EQ(board.Upload(1, Piece("b", 41, 0, 10), data, changed), "file board full");
  ASSERT_EQ(board.Upload(1, Piece("b", 40, 0, 10), data, changed), "");
  EXPECT_EQ(board.Upload(1, Piece("c", 1, 0, 1), ByteView(data).first(1), changed), "file board full");  // count
}

TEST(FileBoardTest, AFullBoardListingFitsItsField) {
  // A byte cap of 2^40 holds 64 files of 2,000,000,000 bytes each (1.28e11 bytes), so only the
  // count limits the board.
  FileBoard board({std::uint64_t(1) << 40, 64});
  const Bytes data(1, 1);
  bool changed = false;
  for (int i = 0; i < 64; ++i) {
    // Names are 61 or 62 characters and all distinct. With ten-digit sizes the entries take 10 ×
    // 73 + 54 × 74 = 4,726 characters in all.
    std::string name = std::to_string(i) + std::string(60, 'x');
    ASSERT_EQ(board.Upload(1, Piece(name.substr(0, 63), 2000000000, 0, 1), data, changed), "");
  }
  EXPECT_LT(board.Listing().size(), kBoardListTextMax);
}

}  // namespace
}  // namespace orv
