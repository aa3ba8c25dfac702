#pragma once
// Program-file items: named byte strings carried inside a program file, in
// practice appended at its end, written as
//
//     {NAME}="escaped value"
//
// In the value a backslash takes the next byte literally; the writer puts a
// backslash before every backslash, brace and double quote. Values may hold
// any byte, zero included. When a name occurs several times, the last
// occurrence in the file counts. Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_io.h"

namespace orv {

inline constexpr std::string_view kSettingsTextItem = "ORVSETTINGSTEXT";
inline constexpr std::string_view kLogoItem = "ORVSETTINGSBITMAP";
inline constexpr std::string_view kSmallLogoItem = "ORVSETTINGSBITMAPSMALL";

// No item of ours comes near this; a longer value (for instance an item left
// without its closing quote in front of other appended data) is not used.
inline constexpr std::size_t kMaxItemValueSize = std::size_t{8} << 20;

// The value of the last item `name` in `file`. Empty when the item is missing,
// when nothing but escaped bytes was taken, or when the value is longer than
// kMaxItemValueSize. Without a closing quote the value runs to the file's end.
Bytes FindProgramItem(ByteView file, std::string_view name);

Bytes EscapeItemValue(ByteView value);

// The complete item, ready to be appended to a program file.
Bytes MakeProgramItem(std::string_view name, ByteView value);

// Every item name in `file`, in file order (names may repeat). A name is the
// text between a left brace and the right brace of an opening "}=\"" with
// only letters and digits in between.
std::vector<std::string> ListProgramItemNames(ByteView file);

// The value of item `name` in the file at `path` (the running program's own
// file when `path` is empty); `default_value` when the item is missing or
// empty, or when the file cannot be read.
std::string ReadProgramItem(std::string_view name, std::string_view default_value, const std::string& path = {});

}  // namespace orv
