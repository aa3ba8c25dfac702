/*
 * Byte-wise string helpers: replacement, blank trimming, ASCII-only case folding and saturating
 * parsing of leading digits.
 */
#include "base/text_util.h"

#include <limits>

namespace orv {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // An empty `from` would be found at every position and loop forever, so the text is returned
  // unchanged.
  if (from.empty()) return std::string(text);
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Searching resumes after the match, so replacing "aa" with "b" in "aaa" gives "ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

// Only a to z change; bytes above 127 stay as they are.
static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

std::uint64_t LeadingDigitsValue(std::string_view text, std::uint64_t cap) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Saturation is checked after each digit, so "99999999999x" with the int32 cap gives
    // 2147483647, and "12ab" gives 12.
    if (value >= cap) return cap;
  }
  return value;
}

std::int32_t LeadingNumber(std::string_view text) {
  // The cap is the int32 maximum, so the cast never changes the value.
  return static_cast<std::int32_t>(LeadingDigitsValue(text, std::numeric_limits<std::int32_t>::max()));
}

std::string_view UpToBlank(std::string_view text) {
  std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? text : text.substr(0, blank);
}

}  // namespace orv
