/*
 * Tests the window-free logic of the transfer pane against tables of expected results: size, date
 * and number texts, the images and order of the top level, column sorting and header clicks,
 * entering folders and going up, turning a selection into paths, folder-name checks, choosing the
 * peer, and where controls go on resize. Rows are built from bare DirectoryEntry values through
 * Entry, and row order is compared through the names ShownName gives, so special folders appear
 * with their leading blank.
 */
#include "transfer/transfer_pane.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Sets only name, kind, size and time. In these tests kind 0x10 is expected to act as a folder
// (size "-", folder image) and 0x20 as a plain file.
DirectoryEntry Entry(const char* name, std::int32_t kind, std::int64_t size = 0, std::int64_t time = 0) {
  DirectoryEntry entry;
  entry.name = name;
  entry.kind = kind;
  entry.size = size;
  entry.time = time;
  return entry;
}

// Uses ShownName rather than entry.name, so a special folder reads " Desktop" and not its full
// path.
std::vector<std::string> Names(const std::vector<PaneRow>& rows) {
  std::vector<std::string> names;
  for (const PaneRow& row : rows) names.push_back(ShownName(row));
  return names;
}

TEST(TransferPane, SizesAreWholeKilobytesGroupedWithDots) {
  struct Case {
    std::int64_t size;
    std::int32_t kind;
    bool top;
    const char* text;
  };
  // Sizes are cut down to whole kilobytes, never rounded: 2047 / 1024 = 1.99 gives "1 KB",
  // 1,234,567 / 1024 = 1205.6 gives "1.205 KB", and 5e12 / 1024 = 4,882,812,500 exactly. A
  // top-level row gives "" whatever its kind.
  const Case cases[] = {
      {0, 0x20, false, "0 KB"},
      {1, 0x20, false, "1 KB"},
      {1023, 0x20, false, "1 KB"},
      {1024, 0x20, false, "1 KB"},
      {2047, 0x20, false, "1 KB"},
      {1048576, 0x20, false, "1.024 KB"},
      {1234567, 0x20, false, "1.205 KB"},
      {5'000'000'000'000LL, 0x20, false, "4.882.812.500 KB"},
      {0, 0x10, false, "-"},
      {0, 3, true, ""},
  };
  for (const Case& c : cases) {
    PaneRow row;
    row.entry = Entry("x", c.kind, c.size);
    row.top_level = c.top;
    EXPECT_EQ(SizeText(row), c.text) << c.size;
  }
  // The overwrite question groups with ",", unlike the size column's "."; a negative number keeps
  // its sign in front of the first group.
  EXPECT_EQ(GroupedNumber(100001), "100,001");
  EXPECT_EQ(GroupedNumber(-1234), "-1,234");
  EXPECT_EQ(DateText({2024, 3, 5, 7, 8, 9}), "2024-03-05 07:08:09");
}

TEST(TransferPane, TopLevelRowsGetImagesAndSpecialFoldersComeFirst) {
  ListAnswer listing;
  listing.ok = true;
  // Drives A and F have the same kind, yet the expected images differ (kImageDisk and
  // kImageRemovable), so the image depends on the drive letter as well as on the kind.
  listing.entries = {Entry("A:\\", 2),
                     Entry("C:\\", 3),
                     Entry("D:\\", 5),
                     Entry("E:\\", 4),
                     Entry("F:\\", 2),
                     Entry("C:\\Users\\me\\Desktop", kDesktopKind),
                     Entry("C:\\Users\\me\\Documents", kDocumentsKind)};
  // Only the first drive gets a description; it becomes that row's type and is checked at rows[2]
  // once sorting has put the two special folders first.
  listing.entries[0].description = "Disk drive";
  std::vector<PaneRow> rows = PaneRows(listing, "Folder");
  // The default PaneSort is name ascending, which still puts both special folders before every
  // drive.
  SortRows(rows, {});
  EXPECT_EQ(Names(rows), (std::vector<std::string>{" Desktop", " Documents", "A:\\", "C:\\", "D:\\", "E:\\", "F:\\"}));
  std::vector<int> images;
  for (const PaneRow& row : rows) images.push_back(row.image);
  EXPECT_EQ(images, (std::vector<int>{kImageDesktop, kImageDocuments, kImageDisk, kImageHardDisk, kImageCdRom,
                                      kImageNetwork, kImageRemovable}));
  EXPECT_EQ(rows[2].type, "Disk drive");
  // rows[3] is the drive C: with kind 3; its size text is empty because it is a top-level row.
  EXPECT_EQ(SizeText(rows[3]), "");
}

TEST(TransferPane, FoldersComeFirstAscendingAndLastDescending) {
  ListAnswer listing;
  listing.ok = true;
  listing.path = "C:\\w\\";
  listing.entries = {Entry("b.txt", 0x20, 30, 5), Entry("..", 0x10), Entry("Zed", 0x10, 0, 1),
                     Entry("a.doc", 0x20, 10, 9), Entry("c", 0x20, 20, 7)};
  std::vector<PaneRow> rows = PaneRows(listing, "Folder");
  // PaneRows leaves file types empty, so only two files are given types here; "c" keeps "" and
  // therefore sorts first by type.
  rows[0].type = "Text";
  rows[3].type = "Document";
  struct Case {
    PaneColumn column;
    bool descending;
    std::vector<std::string> names;
  };
  // The cases sort the same vector one after another. The two folders stay ahead of all files in
  // each ascending order and move to the end when descending. By type the order is "" < "Document"
  // < "Text"; by size 10 < 20 < 30; by time 5 < 7 < 9.
  const Case cases[] = {
      {PaneColumn::kName, false, {"..", "Zed", "a.doc", "b.txt", "c"}},
      {PaneColumn::kName, true, {"c", "b.txt", "a.doc", "Zed", ".."}},
      {PaneColumn::kType, false, {"..", "Zed", "c", "a.doc", "b.txt"}},
      {PaneColumn::kSize, false, {"..", "Zed", "a.doc", "c", "b.txt"}},
      {PaneColumn::kTime, false, {"..", "Zed", "b.txt", "c", "a.doc"}},
  };
  for (const Case& c : cases) {
    SortRows(rows, {c.column, c.descending});
    EXPECT_EQ(Names(rows), c.names) << static_cast<int>(c.column) << c.descending;
  }
  // The last case leaves ".." first; it got the folder image from PaneRows.
  EXPECT_EQ(rows[0].image, kImageFolder);
}

TEST(TransferPane, HeaderClicksTurnTheSameColumnAndSortAnotherAscending) {
  PaneSort sort;
  // The first click on the default name column turns it to descending.
  sort.Click(PaneColumn::kName);
  EXPECT_TRUE(sort.descending);
  sort.Click(PaneColumn::kName);
  EXPECT_FALSE(sort.descending);
  // This makes the order descending again, so the next line shows that a new column resets it to
  // ascending.
  sort.Click(PaneColumn::kName);
  sort.Click(PaneColumn::kSize);
  EXPECT_EQ(sort.column, PaneColumn::kSize);
  EXPECT_FALSE(sort.descending);
}

TEST(TransferPane, EnteringFoldersAndGoingUp) {
  struct Case {
    const char* folder;
    const char* name;
    const char* result;
  };
  // Going up from a drive root leads to the top level "", and ".." at the top level stays there. A
  // special folder gets a trailing backslash appended, while a drive root is already its own
  // folder.
  const Case cases[] = {
      {"C:\\", "..", ""},
      {"C:\\A\\B\\", "..", "C:\\A\\"},
      {"C:\\A\\", "..", "C:\\"},
      {"", "..", ""},
      {"", "D:\\", "D:\\"},
      {"", "C:\\Users\\me\\Desktop", "C:\\Users\\me\\Desktop\\"},
      {"C:\\A\\", "sub", "C:\\A\\sub\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(EnterFolder(c.folder, c.name), c.result) << c.folder << " " << c.name;
}

TEST(TransferPane, SelectionGivesFullPathsButNeverTheTopLevelOrUp) {
  PaneRow up, file, folder, drive;
  up.entry = Entry("..", 0x10);
  file.entry = Entry("a.txt", 0x20);
  folder.entry = Entry("sub", 0x10);
  drive.entry = Entry("C:\\", 3);
  drive.top_level = true;
  // ".." is dropped, and a folder's path gets no trailing backslash; each path is the folder
  // followed by the row's name.
  EXPECT_EQ(SelectedPaths("C:\\w\\", {&up, &file, &folder}), (PathList{"C:\\w\\a.txt", "C:\\w\\sub"}));
  EXPECT_TRUE(SelectedPaths("", {&drive}).empty());
  EXPECT_EQ(ProgressCaption(42, "C:\\w\\a.txt"), "42% - C:\\w\\a.txt");
}

TEST(TransferPane, FolderNamesRefuseReservedCharacters) {
  struct Case {
    const char* typed;
    FolderNameCheck check;
    const char* name;
  };
  // Blanks are trimmed even from a refused name, so `name` still holds the trimmed text. A name
  // made only of blanks comes back empty with kEmpty.
  const Case cases[] = {
      {"  New Folder", FolderNameCheck::kOk, "New Folder"},  {"   ", FolderNameCheck::kEmpty, ""},
      {"it's", FolderNameCheck::kInvalidCharacters, "it's"}, {"a/b", FolderNameCheck::kInvalidCharacters, "a/b"},
      {"a:b", FolderNameCheck::kInvalidCharacters, "a:b"},   {"x|y", FolderNameCheck::kInvalidCharacters, "x|y"},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(CheckFolderName(c.typed, name), c.check) << c.typed;
    EXPECT_EQ(name, c.name);
  }
  std::string name;
  // 300 characters are cut to the 128-byte limit, and the result is still kOk.
  EXPECT_EQ(CheckFolderName(std::string(300, 'x'), name), FolderNameCheck::kOk);
  EXPECT_EQ(name.size(), 128u);
}

TEST(TransferPane, ThePeerIsTheFirstOtherParticipant) {
  // The first id that is not the caller's own is returned. With only the caller's own id, or none
  // at all, the result is -1.
  EXPECT_EQ(OtherParticipant({1, 2}, 1), 2);
  EXPECT_EQ(OtherParticipant({1, 2}, 2), 1);
  EXPECT_EQ(OtherParticipant({3}, 3), -1);
  EXPECT_EQ(OtherParticipant({}, 3), -1);
}

TEST(TransferPane, ControlsKeepTheirDistancesWhenTheWindowGrows) {
  struct Case {
    int id;
    PaneRect place;  // in 800 x 450
  };
  // The window is 200 wider and 100 taller than the 600 x 350 design. The remote list starts 10
  // right of the local list's right edge (395), and Hide and the remote up button keep a 10-pixel
  // margin to the right and bottom edges (760 + 30 = 790, 412 + 28 = 440).
  const Case cases[] = {
      {kPaneLocalTitle, {10, 5, 390, 15}},    {kPaneLocalList, {10, 70, 385, 330}},
      {kPaneRemoteList, {405, 70, 385, 330}}, {kPaneRemotePath, {405, 21, 385, 15}},
      {kPaneLocalUp, {10, 40, 28, 28}},       {kPaneCopyToPeer, {304, 40, 90, 28}},
      {kPaneCopyFromPeer, {404, 40, 90, 28}}, {kPaneRemoteUp, {760, 40, 30, 28}},
      {kPaneProgress, {10, 405, 385, 20}},    {kPaneCancel, {405, 405, 70, 20}},
      {kPaneStatus, {10, 430, 550, 20}},      {kPaneHide, {760, 412, 30, 28}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaneControlPlace(c.id, 800, 450), c.place) << c.id;
    // At exactly the design size every control must land on its design place.
    EXPECT_EQ(PaneControlPlace(c.id, kPaneDesignWidth, kPaneDesignHeight), PaneDesignPlace(c.id)) << c.id;
  }
  // An unknown id keeps its design place, which is the zero rectangle.
  EXPECT_EQ(PaneControlPlace(9999, 800, 450), PaneRect{});
}

}  // namespace
}  // namespace orv
