#include "settings/settings_text.h"

#include <limits>

#include "base/text_util.h"

namespace orv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Splits off the text up to the first CR LF; `rest` is what follows it (empty
// when there is no CR LF).
std::string_view TakeLine(std::string_view text, std::string_view& rest) {
  const std::size_t end = text.find(kLineEnd);
  if (end == std::string_view::npos) {
    rest = {};
    return text;
  }
  rest = text.substr(end + kLineEnd.size());
  return text.substr(0, end);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string SettingValue(std::string_view text, std::string_view key, std::string_view default_value) {
  std::string_view rest;
  std::string_view line = TakeLine(text, rest);
  std::string value;
  while (!rest.empty()) {
    const std::size_t comment = line.find("//");
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && EqualsIgnoreCaseAscii(TrimBlanks(line.substr(0, equals)), key)) {
      value = ReplaceAll(TrimBlanks(line.substr(equals + 1)), "$CR", "\r\n");
      break;
    }
    line = TakeLine(rest, rest);
  }
  if (value.empty()) value = default_value;
  return value;
}

std::int32_t SettingNumber(std::string_view value) {
  std::size_t at = 0;
  const bool negative = !value.empty() && value[0] == '-';
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) ++at;
  // Saturates well above the 32-bit range, so that the clamp below is exact.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  const std::uint64_t whole = LeadingDigitsValue(value.substr(at), kCap);
  while (at < value.size() && value[at] >= '0' && value[at] <= '9') ++at;
  const bool round_up = at + 1 < value.size() && value[at] == '.' && value[at + 1] >= '5' && value[at + 1] <= '9';
  const std::int64_t magnitude = static_cast<std::int64_t>(whole + (round_up ? 1 : 0));
  const std::int64_t number = negative ? -magnitude : magnitude;
  if (number > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (number < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(number);
}

std::uint32_t SettingColour(std::string_view value) {
  const std::size_t first = value.find_first_not_of('#');
  if (first == std::string_view::npos) return 0;
  std::uint64_t colour = 0;
  for (char c : value.substr(first)) {
    const int digit = HexDigit(c);
    if (digit < 0) return 0;
    colour = colour * 16 + static_cast<std::uint64_t>(digit);
    if (colour > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(colour);
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace orv
