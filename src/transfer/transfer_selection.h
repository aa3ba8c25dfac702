#pragma once
// What both halves of file transfer do with a file system: expand a
// selection into the files below it, tell which paths exist, add up sizes,
// build the listing a peer asks for, and walk the overwrite questions.
//
// Every path passes IsAllowedLocalPath before it reaches the file system;
// a path that does not is treated as missing. Expansion trusts the file
// system to say what is a folder (links and junctions are not), goes at
// most kMaxExpandDepth folders deep, reads at most kMaxListingEntries
// entries per folder and gives at most kMaxExpandedFiles files.
//
// Portable, stateless; the caller serialises its use of the file system.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "transfer/file_system.h"
#include "transfer/path_list.h"
#include "transfer/transfer_messages.h"

namespace orv {

inline constexpr std::size_t kMaxExpandDepth = 32;
inline constexpr std::size_t kMaxExpandedFiles = 100000;

// Files stay, folders are replaced by every file below them, in listing
// order; missing items and refused paths are dropped.
PathList ExpandSelection(FileSystem& files, const PathList& items);
// The items that exist as a file or a folder.
PathList ExistingPaths(FileSystem& files, const PathList& items);
// The sum of the sizes of the items that exist.
std::int64_t TotalSize(FileSystem& files, const PathList& items);

// The answer to a listing request for `path` ("" the top level, else a
// folder ending with "\"): the drives and special folders, or the folder's
// entries with ".." first (below a drive root). A refused path is an error
// answer; a folder that cannot be listed an empty one.
ListAnswer BuildListing(FileSystem& files, const std::string& path);

// The answers to the overwrite question, by their numbers.
enum class OverwriteAnswer : std::int32_t { kCancel = 0, kYes = 1, kYesAll = 2, kNo = 3 };

// Walks the destinations of `pair` that `existing` names (compared
// case-insensitively, in the order of `existing`) and asks `ask` for each
// until "Yes, all": "No" drops that item from both lists of the pair.
// False on "Cancel", with the pair emptied.
bool DecideOverwrites(PathPair& pair, const PathList& existing,
                      const std::function<OverwriteAnswer(const std::string& destination)>& ask);

}  // namespace orv
