#pragma once
// What orv-brand does to a program file, on bytes in memory: finds the
// built-in customisation blocks, overwrites them in place with data of the
// same size, appends items, and describes what the file carries.
//
// The blocks are found by the settings block's begin marker: a marker counts
// only where the end marker closes a block of exactly the settings block's
// size and the two logo blocks fit behind it (they follow it directly), and
// exactly one place in the file must qualify.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_io.h"

namespace orv::brand {

// Offset of the settings block, or an error text.
struct BlockSearch {
  std::optional<std::size_t> offset;
  std::string error;
};
BlockSearch FindBuiltInBlocks(ByteView file);

// The settings text with every lone LF made CR LF and a CR LF added at the
// end when missing: the program only reads CR LF-separated lines and never
// the last one.
std::string NormaliseSettingsText(std::string_view text);

// A settings block of exactly the block size: the begin marker line, the
// (normalised) text, filler lines and the end marker line. Empty with `error`
// set when the text does not fit.
Bytes MakeSettingsBlock(std::string_view text, std::string& error);

// Either way the settings text ends up followed by the end marker line, the
// one line of a settings text that the program never reads.
struct BrandRequest {
  std::optional<std::string> settings_text;
  std::optional<Bytes> logo;
  std::optional<Bytes> small_logo;
  bool append = false;  // items at the end instead of the built-in blocks
};

// Applies the request to `file`; false with `error` set (and `file`
// unchanged) when something does not fit: a text too long for its block, a
// logo that is not a usable BMP file or (in place) not of its block's size,
// or no unique built-in blocks.
bool Brand(Bytes& file, const BrandRequest& request, std::string& error);

// Lines describing the blocks and items of `file`.
std::string Describe(ByteView file);

// The settings text the program would read from `file` when nothing is
// handed over: the last item, else the built-in block.
std::string EffectiveSettingsText(ByteView file);

}  // namespace orv::brand
