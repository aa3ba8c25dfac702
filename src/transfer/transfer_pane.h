#pragma once
// What one list of the file transfer window shows and decides, without a
// window: the rows of a listing, their order, the texts of the size and
// date columns, the images of the top level, the folder a double click or
// "up" leads to, the selection as paths, the caption while a transfer runs,
// the new folder's name, the peer to browse, and where the window's
// controls go when it is resized.
//
// Portable, stateless; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "transfer/path_list.h"
#include "transfer/transfer_messages.h"

namespace orv {

// Images of the shared image list, in the order they are added; the icons
// of file extensions follow them.
enum PaneImage : int {
  kImageDisk = 0,
  kImageHardDisk = 1,
  kImageRemovable = 2,
  kImageCdRom = 3,
  kImageNetwork = 4,
  kImageFolder = 5,
  kImageUnknown = 6,
  kImageDesktop = 7,
  kImageDocuments = 8,
  kFixedImageCount = 9,
};

struct PaneRow {
  DirectoryEntry entry;
  bool top_level = false;  // a drive or special folder of the top level
  // Filled by the window for files from their extension; the top level's
  // description or "Folder" otherwise.
  std::string type;
  int image = kImageUnknown;
  bool IsFolder() const { return top_level || (entry.kind & kFolderAttribute) != 0; }
};

// The rows of a listing of `folder` ("" the top level): images and types
// of drives, special folders and folders set, files left with kImageUnknown
// and an empty type for the window to fill by extension.
std::vector<PaneRow> PaneRows(const ListAnswer& listing, std::string_view folder_word);

// The text of the name column: a special folder of the top level shows a
// blank and the last part of its path.
std::string ShownName(const PaneRow& row);
// A file's extension in lower case (after the last "."), empty without one.
std::string Extension(std::string_view name);

// The size column: empty at the top level, "-" for a folder, else whole
// kilobytes grouped with "." ("0 KB", "1 KB" for 1 to 2,047 bytes,
// "1.205 KB" for 1,234,567 bytes).
std::string SizeText(const PaneRow& row);
// "2024-03-05 07:08:09"; empty for the zero time.
std::string DateText(const LocalDateTime& time);
// A number grouped by thousands with ","; for the overwrite question.
std::string GroupedNumber(std::int64_t value);

enum class PaneColumn : int { kName = 0, kType = 1, kSize = 2, kTime = 3 };
struct PaneSort {
  PaneColumn column = PaneColumn::kName;
  bool descending = false;
  // A header click: the same column turns the order, another sorts by it
  // ascending.
  void Click(PaneColumn clicked);
};
// Negative when `a` goes before `b`: the special folders, then the drives
// at the top level; folders before files inside a folder (after them when
// descending).
int CompareRows(const PaneRow& a, const PaneRow& b, const PaneSort& sort);
void SortRows(std::vector<PaneRow>& rows, const PaneSort& sort);

// The folder a row named `name` leads to from `folder`: ".." goes up (a
// drive root to the top level "", "C:\A\B\" to "C:\A\"), a drive root or a
// special folder of the top level is itself, anything else is below.
std::string EnterFolder(std::string_view folder, std::string_view name);
// The full paths of the chosen rows of `folder`; the top level and ".."
// give none.
PathList SelectedPaths(std::string_view folder, const std::vector<const PaneRow*>& chosen);

// The window's caption while a transfer runs: "42% - text".
std::string ProgressCaption(std::int32_t percent, std::string_view text);

enum class FolderNameCheck { kOk, kEmpty, kInvalidCharacters };
// The new folder's name as typed: leading blanks go; at most 128 bytes.
FolderNameCheck CheckFolderName(std::string_view typed, std::string& name);

// The participant whose file system is browsed among `ids` (the session's
// members): the first that is not `own`; -1 when there is none.
std::int32_t OtherParticipant(const std::vector<std::int32_t>& ids, std::int32_t own);

// A control's place in the client area.
struct PaneRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PaneRect&) const = default;
};
// Where control `id` goes in a client area of width x height: its place in
// the 600 x 350 design, kept at its distances from the edges and the middle
// that the control follows. Unknown ids keep their design place.
PaneRect PaneControlPlace(int id, int width, int height);
// The design place of control `id` (a zero rectangle for unknown ids).
PaneRect PaneDesignPlace(int id);

// Control ids of the window.
inline constexpr int kPaneLocalTitle = 1003;
inline constexpr int kPaneRemoteTitle = 1004;
inline constexpr int kPaneLocalList = 1005;
inline constexpr int kPaneRemoteList = 1007;
inline constexpr int kPaneLocalPath = 1008;
inline constexpr int kPaneRemotePath = 1009;
inline constexpr int kPaneLocalUp = 1011;
inline constexpr int kPaneRemoteUp = 1012;
inline constexpr int kPaneCopyToPeer = 1013;
inline constexpr int kPaneCopyFromPeer = 1014;
inline constexpr int kPaneHide = 1015;
inline constexpr int kPaneLocalRefresh = 1016;
inline constexpr int kPaneRemoteRefresh = 1017;
inline constexpr int kPaneProgress = 1018;
inline constexpr int kPaneStatus = 1019;
inline constexpr int kPaneCancel = 1020;
inline constexpr int kPaneLocalNewFolder = 1050;
inline constexpr int kPaneRemoteNewFolder = 1051;
inline constexpr int kPaneDesignWidth = 600;
inline constexpr int kPaneDesignHeight = 350;

}  // namespace orv
