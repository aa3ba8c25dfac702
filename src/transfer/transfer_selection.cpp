/*
 * Walks a FileSystem for the transfer messages: it expands selections, checks for existing paths,
 * sums sizes, builds listings and settles overwrites. Each path is checked with IsAllowedLocalPath
 * before the file system sees it, through StatAllowed for single items and inside ExpandFolder
 * during recursion. ExpandSelection hands folders to ExpandFolder, which recurses into the folders
 * the file system reports, with limits on depth, entries per folder and total files.
 * DecideOverwrites only edits the PathPair it is given, and nothing is kept between calls.
 */
#include "transfer/transfer_selection.h"

#include <algorithm>

#include "base/text_util.h"
#include "transfer/path_rules.h"

namespace orv {
namespace {

// `folder` must end with a backslash, because entry names are appended to it directly. A folder
// that cannot be listed, or a refused entry, is skipped without an error.
void ExpandFolder(FileSystem& files, const std::string& folder, std::size_t depth, PathList& out) {
  // The selected folder is depth 0, so levels 0 to 31 are listed and anything deeper is left out.
  if (depth >= kMaxExpandDepth) return;
  std::vector<FolderItem> entries;
  std::string error;
  if (!files.ListFolder(folder, kMaxListingEntries, entries, error)) return;
  for (const FolderItem& entry : entries) {
    // Checked before each entry, and again by the callers' loops after each return, so `out` never
    // grows past kMaxExpandedFiles.
    if (out.size() >= kMaxExpandedFiles) return;
    const std::string path = folder + entry.name;
    if (!IsAllowedLocalPath(path)) continue;
    if (entry.status.IsFolder()) {
      ExpandFolder(files, path + "\\", depth + 1, out);
    } else {
      out.push_back(path);
    }
  }
}

// The path is checked first so a refused path never reaches Stat; the error text from Stat is
// dropped.
bool StatAllowed(FileSystem& files, const std::string& path, FileStatus& status) {
  std::string error;
  return IsAllowedLocalPath(path) && files.Stat(path, status, error);
}

}  // namespace

PathList ExpandSelection(FileSystem& files, const PathList& items) {
  PathList out;
  for (const std::string& raw : items) {
    if (out.size() >= kMaxExpandedFiles) break;
    // The path is normalised before the checks; the test shows that items containing ".." or a
    // "\\?\" prefix are still refused.
    const std::string item = WithBackslashes(raw);
    FileStatus status;
    if (!StatAllowed(files, item, status)) continue;
    if (!status.IsFolder()) {
      out.push_back(item);
      continue;
    }
    // A folder given without a trailing backslash gets one, for example "C:\sel" becomes
    // "C:\sel\".
    ExpandFolder(files, item.back() == '\\' ? item : item + "\\", 0, out);
  }
  return out;
}

PathList ExistingPaths(FileSystem& files, const PathList& items) {
  PathList out;
  for (const std::string& item : items) {
    FileStatus status;
    // The normalised path is the one checked, but the item is kept as the caller spelled it,
    // including any trailing backslash.
    if (StatAllowed(files, WithBackslashes(item), status)) out.push_back(item);
  }
  return out;
}

std::int64_t TotalSize(FileSystem& files, const PathList& items) {
  std::int64_t total = 0;
  for (const std::string& item : items) {
    FileStatus status;
    // Folders and non-positive sizes add nothing. A size that would overflow is skipped rather
    // than added: with a total of INT64_MAX - 5, a size of 6 is left out and a size of 5 is added.
    if (StatAllowed(files, WithBackslashes(item), status) && !status.IsFolder() && status.size > 0 &&
        total <= INT64_MAX - status.size) {
      total += status.size;
    }
  }
  return total;
}

ListAnswer BuildListing(FileSystem& files, const std::string& path) {
  ListAnswer answer;
  answer.path = path;
  std::vector<FolderItem> items;
  std::string error;
  // The top level counts as ok even when ListRoots fails; the answer is then just empty.
  if (path.empty()) {
    answer.ok = true;
    if (!files.ListRoots(items, error)) return answer;
    for (const FolderItem& item : items) {
      DirectoryEntry entry;
      entry.name = item.name;
      entry.description = item.description;
      // A nonzero kind from the item wins; otherwise the attribute bits serve as the kind.
      entry.kind = item.kind != 0 ? item.kind : static_cast<std::int32_t>(item.status.attributes);
      answer.entries.push_back(std::move(entry));
    }
    return answer;
  }
  // Returns before ok is set, with a fixed error text and the path kept as asked.
  if (!IsAllowedLocalPath(path)) {
    answer.error = "The filename, directory name, or volume label syntax is incorrect.";
    return answer;
  }
  answer.ok = true;
  // A drive root has no "..": the top level is no folder.
  const bool below_root = WithBackslashes(path).size() > 3;
  // One fewer entry is asked for so that ".." still fits within kMaxListingEntries. Since ok is
  // already true, a failed listing gives an ok, empty answer, and no "..".
  if (!files.ListFolder(path, kMaxListingEntries - 1, items, error)) return answer;
  if (below_root) {
    DirectoryEntry up;
    up.name = "..";
    up.kind = kFolderAttribute;
    answer.entries.push_back(std::move(up));
  }
  for (const FolderItem& item : items) {
    DirectoryEntry entry;
    entry.name = item.name;
    entry.kind = static_cast<std::int32_t>(item.status.attributes);
    // Folders report size 0 whatever the file system says.
    entry.size = item.status.IsFolder() ? 0 : item.status.size;
    entry.time = item.status.time;
    answer.entries.push_back(std::move(entry));
  }
  return answer;
}

bool DecideOverwrites(PathPair& pair, const PathList& existing,
                      const std::function<OverwriteAnswer(const std::string& destination)>& ask) {
  bool all = false;
  for (const std::string& raw : existing) {
    // Each question's item is compared trimmed and upper-cased, so " C:\d\c " matches the
    // destination "C:\D\C". Only the first matching destination is considered.
    const std::string item = ToUpperAscii(TrimBlanks(raw));
    // After "Yes, all" the loop keeps running but asks nothing more.
    if (item.empty() || all) continue;
    const auto at = std::find_if(pair.destinations.begin(), pair.destinations.end(),
                                 [&](const std::string& d) { return ToUpperAscii(d) == item; });
    if (at == pair.destinations.end()) continue;
    switch (ask(*at)) {
      case OverwriteAnswer::kYes:
        break;
      case OverwriteAnswer::kYesAll:
        all = true;
        break;
      case OverwriteAnswer::kNo: {
        // The index is taken before erasing, because erase invalidates `at`; using it keeps
        // sources and destinations aligned.
        const auto index = at - pair.destinations.begin();
        pair.destinations.erase(at);
        pair.sources.erase(pair.sources.begin() + index);
        break;
      }
      case OverwriteAnswer::kCancel:
      // Any value outside the four named answers counts as Cancel.
      default:
        pair = PathPair();
        return false;
    }
  }
  return true;
}

}  // namespace orv
