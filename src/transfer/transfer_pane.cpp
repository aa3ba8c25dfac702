/*
 * Turns listing answers into rows for a two-sided file pane and provides the helpers the pane
 * needs: size, date and progress texts, sorting, folder navigation, path lists for a selection,
 * folder name checks, and control layout. PaneRows marks rows as top level when the listing has no
 * path. That flag then changes the image, shown name, size text, sort order and which rows a
 * selection may use. PaneSort holds the chosen column and direction; Click changes them and
 * SortRows applies them through CompareRows. Control places start from the kDesign table and are
 * stretched or moved to the pane's current width and height.
 */
#include "transfer/transfer_pane.h"

#include <algorithm>
#include <cstdio>

#include "base/text_util.h"

namespace orv {
namespace {

// Only ASCII A-Z are lowered; other bytes stay as they are, so names outside ASCII compare byte by
// byte.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int CompareText(const std::string& a, const std::string& b) { return a < b ? -1 : (b < a ? 1 : 0); }

template <typename T>
int CompareValue(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int TopLevelImage(const DirectoryEntry& entry) {
  const std::string name = Lower(entry.name);
  if (entry.kind == kDesktopKind) return kImageDesktop;
  if (entry.kind == kDocumentsKind) return kImageDocuments;
  if (name == "a:\\" || name == "b:\\") return kImageDisk;
  switch (entry.kind) {
    case 2:
      return kImageRemovable;
    case 3:
    case 6:
      return kImageHardDisk;
    case 4:
      return kImageNetwork;
    case 5:
      return kImageCdRom;
    default:
      return kImageDisk;
  }
}

struct Design {
  int id;
  PaneRect place;
  char horizontal;  // see PaneControlPlace
  char vertical;
};

// Horizontal rules: 'L' left fixed, right from the middle; 'R' left from
// the middle, right from the right border; 'F' fixed; 'M' width kept,
// right edge from the middle; 'N' width kept, left edge from the middle;
// 'B' width kept, with the right border; 'W' left fixed, right from the
// right border. Vertical: 'F' fixed; 'S' bottom from the bottom; 'B'
// height kept, with the bottom.
constexpr Design kDesign[] = {
    {kPaneLocalTitle, {10, 5, 290, 15}, 'L', 'F'},     {kPaneLocalPath, {10, 21, 285, 15}, 'L', 'F'},
    {kPaneLocalUp, {10, 40, 28, 28}, 'F', 'F'},        {kPaneLocalRefresh, {45, 40, 28, 28}, 'F', 'F'},
    {kPaneLocalNewFolder, {80, 40, 28, 28}, 'F', 'F'}, {kPaneCopyToPeer, {204, 40, 90, 28}, 'M', 'F'},
    {kPaneCopyFromPeer, {304, 40, 90, 28}, 'N', 'F'},  {kPaneRemoteNewFolder, {490, 40, 28, 28}, 'B', 'F'},
    {kPaneRemoteRefresh, {525, 40, 30, 28}, 'B', 'F'}, {kPaneRemoteUp, {560, 40, 30, 28}, 'B', 'F'},
    {kPaneLocalList, {10, 70, 285, 230}, 'L', 'S'},    {kPaneRemoteTitle, {305, 5, 290, 15}, 'R', 'F'},
    {kPaneRemotePath, {305, 21, 285, 15}, 'R', 'F'},   {kPaneRemoteList, {305, 70, 285, 230}, 'R', 'S'},
    {kPaneProgress, {10, 305, 285, 20}, 'L', 'B'},     {kPaneCancel, {305, 305, 70, 20}, 'N', 'B'},
    {kPaneStatus, {10, 330, 350, 20}, 'W', 'B'},       {kPaneHide, {560, 312, 30, 28}, 'B', 'B'},
};

// Linear search of the table; an id not in it gives nullptr, which the place functions turn into
// an empty rect.
const Design* FindDesign(int id) {
  for (const Design& design : kDesign) {
    if (design.id == id) return &design;
  }
  return nullptr;
}

}  // namespace

// Lowered text after the last dot: "pack.TAR.GZ" gives "gz", and a name with no dot or ending in a
// dot gives empty text.
std::string Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : Lower(name.substr(dot + 1));
}

// A failed listing gives no rows. At the top level every row takes its image from its kind and its
// type from its description. Inside a folder only folders get the folder image and type word here.
std::vector<PaneRow> PaneRows(const ListAnswer& listing, std::string_view folder_word) {
  std::vector<PaneRow> rows;
  if (!listing.ok) return rows;
  const bool top = listing.path.empty();
  rows.reserve(listing.entries.size());
  for (const DirectoryEntry& entry : listing.entries) {
    PaneRow row;
    row.entry = entry;
    row.top_level = top;
    if (top) {
      row.image = TopLevelImage(entry);
      row.type = entry.description;
    } else if (row.IsFolder()) {
      row.image = kImageFolder;
      row.type = folder_word;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Special top-level entries (kind 1000 and up) show only their last path part after a space. The
// sort key in CompareRows gets the same leading space, which puts them before drive names.
std::string ShownName(const PaneRow& row) {
  if (row.top_level && row.entry.kind >= kDesktopKind) {
    const std::size_t slash = row.entry.name.find_last_of('\\');
    return " " + (slash == std::string::npos ? row.entry.name : row.entry.name.substr(slash + 1));
  }
  return row.entry.name;
}

std::string GroupedNumber(std::int64_t value) {
  const bool negative = value < 0;
  // For a negative value, -(value + 1) fits even at the lowest int64, and adding 1 as unsigned
  // gives the magnitude without overflow.
  std::string digits = std::to_string(negative ? -(value + 1) + 1ULL : static_cast<unsigned long long>(value));
  // Inserts a comma every three digits from the right: 1234567 becomes "1,234,567".
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return negative ? "-" + digits : digits;
}

std::string SizeText(const PaneRow& row) {
  if (row.top_level) return {};
  if (row.IsFolder()) return "-";
  const std::int64_t size = row.entry.size;
  if (size <= 0) return "0 KB";
  // Whole kilobytes, at least 1, grouped with dots: 100 bytes gives "1 KB", and 5000000000 gives
  // 4882812, shown as "4.882.812 KB".
  const std::int64_t kilobytes = std::max<std::int64_t>(1, size / 1024);
  return ReplaceAll(GroupedNumber(kilobytes), ",", ".") + " KB";
}

std::string DateText(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// Clicking the current column flips the direction; clicking another column picks it and starts
// ascending.
void PaneSort::Click(PaneColumn clicked) {
  if (clicked == column) {
    descending = !descending;
  } else {
    column = clicked;
    descending = false;
  }
}

int CompareRows(const PaneRow& a, const PaneRow& b, const PaneSort& sort) {
  int order = 0;
  // Only a's flag is read, so both rows are expected to come from the same listing level.
  // Top-level rows sort by the name key whatever column is chosen.
  if (a.top_level) {
    const auto key = [](const PaneRow& row) {
      return (row.entry.kind >= kDesktopKind ? " " : "") + Lower(row.entry.name);
    };
    order = CompareText(key(a), key(b));
  } else if (a.IsFolder() != b.IsFolder()) {
    // Folders come before files. Because descending negates the whole result, a descending sort
    // also puts folders after files.
    order = a.IsFolder() ? -1 : 1;
  } else if (a.IsFolder()) {
    order = sort.column == PaneColumn::kTime ? CompareValue(a.entry.time, b.entry.time)
                                             : CompareText(Lower(a.entry.name), Lower(b.entry.name));
  } else {
    switch (sort.column) {
      case PaneColumn::kName:
        order = CompareText(Lower(a.entry.name), Lower(b.entry.name));
        break;
      case PaneColumn::kType:
        order = CompareText(Lower(a.type), Lower(b.type));
        break;
      case PaneColumn::kSize:
        order = CompareValue(a.entry.size, b.entry.size);
        break;
      case PaneColumn::kTime:
        order = CompareValue(a.entry.time, b.entry.time);
        break;
    }
  }
  return sort.descending ? -order : order;
}

void SortRows(std::vector<PaneRow>& rows, const PaneSort& sort) {
  // Stable, so rows with equal keys keep their listing order.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const PaneRow& a, const PaneRow& b) { return CompareRows(a, b, sort) < 0; });
}

std::string EnterFolder(std::string_view folder, std::string_view name) {
  if (name == "..") {
    // From a drive root such as "C:\" (three characters or fewer), ".." gives empty text, which
    // means the top level.
    if (folder.size() <= 3) return {};
    std::string_view trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == '\\') trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('\\');
    if (slash == std::string_view::npos) return {};
    // For example, "C:\a\b\" is trimmed to "C:\a\b", cut at the last backslash, and returned as
    // "C:\a\".
    return std::string(trimmed.substr(0, slash)) + "\\";
  }
  // A drive name such as "D:\" is already a full path and is returned as it is.
  if (name.size() >= 2 && name.substr(name.size() - 2) == ":\\") return std::string(name);
  // A special folder of the top level is a full path already.
  if (folder.empty()) return std::string(name) + "\\";
  return std::string(folder) + std::string(name) + "\\";
}

PathList SelectedPaths(std::string_view folder, const std::vector<const PaneRow*>& chosen) {
  PathList paths;
  // At the top level nothing is selectable. Otherwise null rows, "..", empty names and top-level
  // rows are skipped, and each name is appended to the folder, which ends with a backslash.
  if (folder.empty()) return paths;
  for (const PaneRow* row : chosen) {
    if (row && !row->top_level && row->entry.name != ".." && !row->entry.name.empty()) {
      paths.push_back(std::string(folder) + row->entry.name);
    }
  }
  return paths;
}

std::string ProgressCaption(std::int32_t percent, std::string_view text) {
  return std::to_string(percent) + "% - " + std::string(text);
}

// Only leading spaces are stripped, and the result is cut to 128 characters. Characters are
// checked before emptiness, and `name` is set even when the check fails.
FolderNameCheck CheckFolderName(std::string_view typed, std::string& name) {
  while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
  name.assign(typed.substr(0, 128));
  if (name.find_first_of("\\*?\"'<>:|/") != std::string::npos) return FolderNameCheck::kInvalidCharacters;
  if (name.empty()) return FolderNameCheck::kEmpty;
  return FolderNameCheck::kOk;
}

// Returns the first positive id that is not `own`, or -1 when there is none.
std::int32_t OtherParticipant(const std::vector<std::int32_t>& ids, std::int32_t own) {
  for (std::int32_t id : ids) {
    if (id != own && id > 0) return id;
  }
  return -1;
}

PaneRect PaneDesignPlace(int id) {
  const Design* design = FindDesign(id);
  return design ? design->place : PaneRect{};
}

// Edges keep their distance from the middle or from a border. For a pane 100 wider than the
// design, the middle moves by 50, so an 'L' right edge moves 50 and a 'B' control moves 100.
PaneRect PaneControlPlace(int id, int width, int height) {
  const Design* design = FindDesign(id);
  if (!design) return {};
  const PaneRect d = design->place;
  const int middle = width / 2;
  const int design_middle = kPaneDesignWidth / 2;
  int left = d.x;
  int right = d.x + d.width;
  switch (design->horizontal) {
    case 'L':
      right = middle - (design_middle - right);
      break;
    case 'R':
      left = middle + (d.x - design_middle);
      right = width - (kPaneDesignWidth - right);
      break;
    case 'M':
      right = middle - (design_middle - right);
      left = right - d.width;
      break;
    case 'N':
      left = middle + (d.x - design_middle);
      right = left + d.width;
      break;
    case 'B':
      left = width - (kPaneDesignWidth - d.x);
      right = left + d.width;
      break;
    case 'W':
      right = width - (kPaneDesignWidth - right);
      break;
    default:
      break;
  }
  int top = d.y;
  int bottom = d.y + d.height;
  // 'S' keeps the bottom's distance from the pane's bottom, 'B' moves the whole control with the
  // bottom, and any other rule leaves it fixed.
  if (design->vertical == 'S') bottom = height - (kPaneDesignHeight - bottom);
  if (design->vertical == 'B') {
    top = height - (kPaneDesignHeight - d.y);
    bottom = top + d.height;
  }
  // When the pane is smaller than the design, right can fall below left, so width and height are
  // clamped at zero.
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

}  // namespace orv
