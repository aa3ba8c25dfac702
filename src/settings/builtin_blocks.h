#pragma once
// The three built-in customisation blocks inside the program image: the
// settings text and the two logo bitmaps. Each has a fixed size and is read
// whole; a branding tool overwrites them in the program file with data of
// exactly the same size (the program never writes its own file).
//
// Layout in the file: the settings block begins with kSettingsBeginMarker and
// ends with kSettingsEndMarker; the logo block follows it directly and the
// small logo block follows the logo block, so a tool that has found the
// settings block by its marker has found all three. The built-in settings
// block holds no key, so an unbranded program runs with every default.
//
// The views stay valid for the life of the process; any thread may read them.

#include <cstddef>
#include <string_view>

#include "base/byte_io.h"

namespace orv {

inline constexpr std::size_t kSettingsBlockSize = 4317;
inline constexpr std::size_t kLogoBlockSize = 17798;
inline constexpr std::size_t kSmallLogoBlockSize = 5962;
inline constexpr std::size_t kBuiltInBlocksSize = kSettingsBlockSize + kLogoBlockSize + kSmallLogoBlockSize;

inline constexpr std::string_view kSettingsBeginMarker = "[<BEGIN:SETTINGS>]";
inline constexpr std::string_view kSettingsEndMarker = "[</END:SETTINGS>].";

ByteView BuiltInSettingsBlock();
ByteView BuiltInLogoBlock();
ByteView BuiltInSmallLogoBlock();

}  // namespace orv
