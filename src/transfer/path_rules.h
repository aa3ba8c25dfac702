#pragma once
// The checks applied to every path a remote participant names before this
// side reads, writes or creates anything there, and the mapping of a
// selected item from one folder to another.
//
// A path a peer may name is a drive path ("C:\..." with any letter) shorter
// than 260 characters whose every component is a plain name: not "." or
// "..", no ":" (a second stream), no wildcard, quote, angle bracket, bar or
// control character, no trailing dot or blank (Windows strips them, so the
// name would mean another file), and not a device name (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, CONIN$, CONOUT$, with or without an extension, any case).
// "\\?\" and "\\.\" paths are refused; a UNC path only below a root the
// caller allows (the desktop or documents folder this side reported). A
// "/" counts as "\". Names compare case-insensitively (upper-cased ASCII).
//
// Portable, stateless; any thread.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "transfer/path_list.h"

namespace orv {

// A path this side accepts is shorter than this.
inline constexpr std::size_t kMaxLocalPath = 260;

// `path` with every "/" made a "\".
std::string WithBackslashes(std::string_view path);

// True for a single plain component, as described above.
[[nodiscard]] bool IsPlainName(std::string_view name);
// True for a device name, also with an extension ("nul.txt").
[[nodiscard]] bool IsDeviceName(std::string_view name);

// True when a peer may name `path` (a folder may end with "\"). UNC paths
// pass only at or below one of `allowed_roots`.
[[nodiscard]] bool IsAllowedLocalPath(std::string_view path, std::span<const std::string> allowed_roots = {});

// Maps `item` from the folder `from_base` to the folder `to_base`: true when
// the item begins (case-insensitively) with from_base at a component
// boundary and the rest is one or more plain names, so the result lies below
// to_base; `out` is to_base, a "\" when it has none, and the rest. False,
// with `out` empty, otherwise, or when the result is 260 characters or more.
[[nodiscard]] bool MapBelow(std::string_view item, std::string_view from_base, std::string_view to_base,
                            std::string& out);

// MapBelow for every item: the items that map, and beside each its mapping.
// Items that do not map are left out of both lists, so the pair stays in step.
PathPair MapPaths(const PathList& items, std::string_view from_base, std::string_view to_base);

}  // namespace orv
