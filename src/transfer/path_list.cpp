/*
 * Splits and joins the ";"-terminated path lists that transfer messages carry, and pairs of such
 * lists split at a single "|".
 */
#include "transfer/path_list.h"

#include "base/text_util.h"

namespace orv {

PathList SplitPathList(std::string_view text) {
  PathList items;
  while (!text.empty()) {
    // "a;;b" yields "a", then an empty item that is dropped, then "b", which has no ";" and ends
    // the loop.
    const std::size_t end = text.find(';');
    const std::string_view item = text.substr(0, end);
    if (!item.empty()) items.emplace_back(item);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return items;
}

bool JoinPathList(const PathList& items, std::string& out) {
  out.clear();
  // The text is built apart from out, so a refused item leaves out empty.
  std::string joined;
  for (const std::string& item : items) {
    if (item.empty() || item.find_first_of(";|") != std::string::npos) return false;
    joined += item;
    joined += ';';
  }
  out = std::move(joined);
  return true;
}

bool SplitPathLists(std::string_view text, PathList& first, PathList& second) {
  const std::size_t bar = text.find('|');
  // Text with no bar, or with more than one, is not a pair.
  if (bar == std::string_view::npos || text.find('|', bar + 1) != std::string_view::npos) return false;
  first = SplitPathList(TrimBlanks(text.substr(0, bar)));
  second = SplitPathList(TrimBlanks(text.substr(bar + 1)));
  return true;
}

bool ParsePathPair(std::string_view text, PathPair& out) {
  PathPair read;
  if (!SplitPathLists(text, read.sources, read.destinations)) return false;
  if (read.sources.size() != read.destinations.size()) return false;
  out = std::move(read);
  return true;
}

bool JoinPathLists(const PathList& first, const PathList& second, std::string& out) {
  out.clear();
  std::string a;
  std::string b;
  if (!JoinPathList(first, a) || !JoinPathList(second, b)) return false;
  out = a + "|" + b;
  return true;
}

}  // namespace orv
