#pragma once
// Lists of paths as the transfer messages carry them: every item followed
// by ";" ("a;b;"), and a pair of lists as the first list, "|", the second.
// Items are kept as written; empty items are dropped, as every reader of a
// list skips them. A trailing item without its ";" still counts.
//
// Portable, stateless; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace orv {

using PathList = std::vector<std::string>;

// Sources on one side and the destinations of the same files on the other,
// item i of one belonging to item i of the other.
struct PathPair {
  PathList sources;
  PathList destinations;
};

PathList SplitPathList(std::string_view text);
// Each item followed by ";". False, with `out` empty, when an item is
// empty (a reader would drop it and shift the items after it against the
// other list of a pair) or holds ";" or "|", which a list cannot carry.
[[nodiscard]] bool JoinPathList(const PathList& items, std::string& out);

// The two lists of a pair, each trimmed of blanks; false when the text does
// not hold exactly one "|". The lists may differ in length (an answer that
// names only the destinations that exist).
[[nodiscard]] bool SplitPathLists(std::string_view text, PathList& first, PathList& second);
// A pair whose lists name the same number of items; false otherwise.
[[nodiscard]] bool ParsePathPair(std::string_view text, PathPair& out);
// "sources|destinations"; false when either list cannot be written.
[[nodiscard]] bool JoinPathLists(const PathList& first, const PathList& second, std::string& out);

}  // namespace orv
