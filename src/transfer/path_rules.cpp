/*
 * Decides which paths a peer may name, and maps items from one folder to another.
 * IsAllowedLocalPath normalizes slashes, refuses long paths and device prefixes, then checks each
 * component with AllPlainNames. It checks the components after a drive prefix, or after an allowed
 * UNC root that RestBelowRoot finds. MapBelow applies the same component check to what follows the
 * source folder, and MapPaths keeps only the items that map.
 */
#include "transfer/path_rules.h"

#include <algorithm>
#include <array>

#include "base/text_util.h"

namespace orv {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool StartsWithDrive(std::string_view path) {
  // The backslash after the colon is required, so a drive-relative "C:x" is refused.
  return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCaseAscii(text.substr(0, prefix.size()), prefix);
}

// Every component of `rest` is a plain name; a single "\" at the end (a
// folder) is allowed when `folder_end_ok`.
bool AllPlainNames(std::string_view rest, bool folder_end_ok) {
  // An empty rest is the drive root "C:\" itself, which is allowed.
  if (rest.empty()) return true;
  // Only one trailing "\" is dropped, so "a\\" still ends in an empty component, which IsPlainName
  // refuses.
  if (folder_end_ok && rest.back() == '\\') rest.remove_suffix(1);
  while (true) {
    const std::size_t end = rest.find('\\');
    if (!IsPlainName(rest.substr(0, end))) return false;
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 1);
  }
}

// What of `path` follows the allowed root it lies at or below ("" at the
// root itself); false when it lies below none.
bool RestBelowRoot(std::string_view path, std::span<const std::string> roots, std::string_view& rest) {
  for (const std::string& raw_root : roots) {
    // Roots are normalized and stripped of trailing backslashes, so "\\srv\home\Desktop\" and
    // "//srv/home/Desktop" match the same paths.
    const std::string root = WithBackslashes(raw_root);
    std::string_view base(root);
    while (!base.empty() && base.back() == '\\') base.remove_suffix(1);
    // A root shorter than 3 characters is skipped, so an empty root never makes every path lie
    // below it.
    if (base.size() < 3 || !StartsWithIgnoreCase(path, base)) continue;
    // A root reached through a device prefix is never one.
    if (StartsWithIgnoreCase(base, "\\\\?\\") || StartsWithIgnoreCase(base, "\\\\.\\")) continue;
    if (path.size() == base.size()) {
      rest = {};
      return true;
    }
    // A match must end at a component boundary: root "\\srv\home\Desktop" does not take
    // "\\srv\home\Desktop2\x".
    if (path[base.size()] != '\\') continue;
    rest = path.substr(base.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

std::string WithBackslashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

bool IsDeviceName(std::string_view name) {
  // The part before the first dot, blanks at its end ignored, as Windows
  // reads "con .txt" as the console too.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  // The name is upper-cased in ASCII, so "nul.txt" and "Con" both match the list.
  const std::string upper = ToUpperAscii(base);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return true;
  }
  // "COM1" and "LPT9" are devices, but "COM10" is not, having five characters.
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))) {
    const auto last = static_cast<unsigned char>(upper[3]);
    // Digits, and the superscript one, two and three of Windows-1252.
    return (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
  }
  return false;
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    // Control characters below 0x20 are refused in any position.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return !IsDeviceName(name);
}

bool IsAllowedLocalPath(std::string_view raw, std::span<const std::string> allowed_roots) {
  const std::string path = WithBackslashes(raw);
  // The length is measured after normalizing, and a path of 260 characters or more is refused
  // before any other check.
  if (path.size() >= kMaxLocalPath) return false;
  // Device prefixes are refused first, because "\\?\C:\x" also starts with "\\" and would
  // otherwise reach the UNC check.
  if (StartsWithIgnoreCase(path, "\\\\?\\") || StartsWithIgnoreCase(path, "\\\\.\\")) return false;
  if (StartsWithDrive(path)) return AllPlainNames(std::string_view(path).substr(3), true);
  std::string_view rest;
  // With no allowed roots, every UNC path is refused here.
  if (path.starts_with("\\\\") && RestBelowRoot(path, allowed_roots, rest)) return AllPlainNames(rest, true);
  return false;
}

bool MapBelow(std::string_view item_raw, std::string_view from_raw, std::string_view to_raw, std::string& out) {
  out.clear();
  const std::string item = WithBackslashes(item_raw);
  const std::string from = WithBackslashes(from_raw);
  const std::string to = WithBackslashes(to_raw);
  if (from.empty() || to.empty() || !StartsWithIgnoreCase(item, from)) return false;
  std::string_view rest = std::string_view(item).substr(from.size());
  // With from "C:\a" the item must go on with "\", so "C:\ab" is refused; with "C:\a\" the rest
  // follows directly.
  if (from.back() != '\\') {
    if (rest.empty() || rest.front() != '\\') return false;
    rest.remove_prefix(1);
  }
  // An item equal to the folder itself, or one ending in "\", gives no mapping, because the last
  // component comes out empty.
  if (rest.empty() || !AllPlainNames(rest, false)) return false;
  // Item "C:\a\b\c.txt", from "C:\a" and to "D:\x" give rest "b\c.txt" and the result
  // "D:\x\b\c.txt".
  std::string mapped = to;
  if (mapped.back() != '\\') mapped += '\\';
  mapped += rest;
  if (mapped.size() >= kMaxLocalPath) return false;
  out = std::move(mapped);
  return true;
}

PathPair MapPaths(const PathList& items, std::string_view from_base, std::string_view to_base) {
  PathPair pair;
  for (const std::string& item : items) {
    std::string mapped;
    // An item that does not map is left out of both lists, so the indices stay paired.
    if (!MapBelow(item, from_base, to_base, mapped)) continue;
    pair.sources.push_back(item);
    pair.destinations.push_back(std::move(mapped));
  }
  return pair;
}

}  // namespace orv
