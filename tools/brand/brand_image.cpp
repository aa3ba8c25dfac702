/*
 * Edits a program image held in memory. It finds the one place where the settings, logo and small
 * logo blocks sit back to back and rewrites them in place with data of exactly their sizes, or it
 * appends named program items to the end instead, and it reports what the image carries. Brand
 * checks every input before it writes anything. FindBuiltInBlocks is shared by branding, Describe
 * and EffectiveSettingsText. MakeSettingsBlock relies on NormaliseSettingsText and Filler to hit
 * the block size to the byte.
 */
#include "brand_image.h"

#include <map>

#include "settings/bitmap_file.h"
#include "settings/builtin_blocks.h"
#include "settings/program_items.h"

namespace orv::brand {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Each full filler line is 112 X characters plus CR LF, so 114 bytes.
constexpr std::size_t kFillerWidth = 112;

std::string_view AsText(ByteView bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

ByteView AsBytes(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool BlocksAt(std::string_view file, std::size_t at) {
  // at comes from a find, so it never exceeds the size and the subtraction cannot wrap. A
  // candidate too close to the end for all three blocks is rejected before the marker is read,
  // which also keeps that read inside the file.
  if (file.size() - at < kBuiltInBlocksSize) return false;
  return file.substr(at + kSettingsBlockSize - kSettingsEndMarker.size(), kSettingsEndMarker.size()) ==
         kSettingsEndMarker;
}

// Filler of exactly `size` bytes made of CR LF-ended lines of "X".
std::string Filler(std::size_t size) {
  std::string filler;
  // Another line is added only while at least 116 bytes remain, so the last line can still close
  // with CR LF. Example: size 230 takes two full 114-byte lines and leaves 2, which become a bare
  // CR LF.
  while (size - filler.size() >= kFillerWidth + 2 * kLineEnd.size())
    filler += std::string(kFillerWidth, 'X') + std::string(kLineEnd);
  const std::size_t last = size - filler.size();
  // A remainder of 1 cannot be filled, and the result comes out one byte short; MakeSettingsBlock
  // never asks for that size. A remainder of 0 adds nothing.
  if (last >= kLineEnd.size()) filler += std::string(last - kLineEnd.size(), 'X') + std::string(kLineEnd);
  return filler;
}

bool CheckLogo(const Bytes& logo, std::size_t block_size, bool in_place, const char* what, std::string& error) {
  if (!CheckBitmapFile(logo)) {
    error = std::string(what) + " is not an uncompressed BMP file whose headers and pixels fit its size";
    return false;
  }
  // Only in-place writes need the exact block size; appended logos may have any size, but the BMP
  // check above applies in both modes.
  if (in_place && logo.size() != block_size) {
    error = std::string(what) + " has " + std::to_string(logo.size()) + " bytes; its built-in block takes exactly " +
            std::to_string(block_size) + " (or use --append)";
    return false;
  }
  return true;
}

std::string DescribeBitmap(ByteView bytes) {
  const auto layout = CheckBitmapFile(bytes);
  if (!layout) return "not a usable BMP file";
  return "BMP " + std::to_string(layout->width) + " x " + std::to_string(layout->height) + ", " +
         std::to_string(layout->bits_per_pixel) + " bits per pixel";
}

}  // namespace

BlockSearch FindBuiltInBlocks(ByteView file) {
  const std::string_view text = AsText(file);
  BlockSearch search;
  std::size_t found = 0;
  // Each search restarts one byte past the previous hit, so every marker occurrence is tried,
  // including a stray one with no end marker at the settings block's distance.
  for (std::size_t at = text.find(kSettingsBeginMarker); at != std::string_view::npos;
       at = text.find(kSettingsBeginMarker, at + 1)) {
    if (!BlocksAt(text, at)) continue;
    ++found;
    search.offset = at;
  }
  // Only a unique match is returned; with two or more, the recorded offset (the last match) is
  // dropped.
  if (found == 1) return search;
  search.offset.reset();
  search.error = found == 0 ? "no built-in customisation blocks found" : "the built-in blocks occur more than once";
  return search;
}

std::string NormaliseSettingsText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only an LF without a CR before it gains one; an existing CR LF is copied unchanged and a
    // lone CR stays as it is. Example: "a\nb" becomes "a\r\nb\r\n" once the closing step below
    // runs.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  if (out.size() < kLineEnd.size() || out.compare(out.size() - kLineEnd.size(), kLineEnd.size(), kLineEnd) != 0)
    out += kLineEnd;
  return out;
}

Bytes MakeSettingsBlock(std::string_view text, std::string& error) {
  std::string body = NormaliseSettingsText(text);
  // The end marker needs no line end of its own, because the body and the filler each end in CR
  // LF.
  const std::size_t fixed = kSettingsBeginMarker.size() + kLineEnd.size() + kSettingsEndMarker.size();
  if (body.size() + fixed > kSettingsBlockSize) {
    error = "the settings text has " + std::to_string(body.size()) + " bytes; the built-in block holds at most " +
            std::to_string(kSettingsBlockSize - fixed) + " (or use --append)";
    return {};
  }
  // One byte of room cannot hold a line: a blank before the text's last line
  // end takes it (values are trimmed of blanks).
  if (kSettingsBlockSize - fixed - body.size() == 1) body.insert(body.size() - kLineEnd.size(), " ");
  std::string block(kSettingsBeginMarker);
  block += kLineEnd;
  block += body;
  block += Filler(kSettingsBlockSize - fixed - body.size());
  block += kSettingsEndMarker;
  return Bytes(block.begin(), block.end());
}

bool Brand(Bytes& file, const BrandRequest& request, std::string& error) {
  // Both logos are checked first, in either mode, so a refusal never comes after the file has
  // changed.
  if (request.logo && !CheckLogo(*request.logo, kLogoBlockSize, !request.append, "the logo", error)) return false;
  if (request.small_logo &&
      !CheckLogo(*request.small_logo, kSmallLogoBlockSize, !request.append, "the small logo", error))
    return false;
  if (request.append) {
    // Items are built on a copy and moved in at the end, appended in the order settings text,
    // logo, small logo.
    Bytes out = file;
    const auto append = [&out](std::string_view name, ByteView value) {
      const Bytes item = MakeProgramItem(name, value);
      out.insert(out.end(), item.begin(), item.end());
    };
    // Closed by the end marker line as in the block: the program never reads
    // a text's last line, and this way every line of the provider's counts.
    if (request.settings_text)
      append(kSettingsTextItem,
             AsBytes(NormaliseSettingsText(*request.settings_text) + std::string(kSettingsEndMarker)));
    if (request.logo) append(kLogoItem, *request.logo);
    if (request.small_logo) append(kSmallLogoItem, *request.small_logo);
    file = std::move(out);
    return true;
  }
  const BlockSearch search = FindBuiltInBlocks(file);
  if (!search.offset) {
    error = search.error;
    return false;
  }
  Bytes settings_block;
  if (request.settings_text) {
    settings_block = MakeSettingsBlock(*request.settings_text, error);
    // The settings block is built before any write, so a text that does not fit is refused with
    // the file unchanged.
    if (settings_block.empty()) return false;
  }
  const std::size_t at = *search.offset;
  // Writes rely on the search having found room for all three blocks and on CheckLogo having held
  // each logo to its block's size. Blocks the request leaves out keep their current bytes.
  const auto put = [&file](std::size_t offset, const Bytes& data) {
    std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  if (request.settings_text) put(at, settings_block);
  if (request.logo) put(at + kSettingsBlockSize, *request.logo);
  if (request.small_logo) put(at + kSettingsBlockSize + kLogoBlockSize, *request.small_logo);
  return true;
}

std::string Describe(ByteView file) {
  std::string out;
  const BlockSearch search = FindBuiltInBlocks(file);
  if (search.offset) {
    const std::size_t at = *search.offset;
    out += "built-in blocks at offset " + std::to_string(at) + "\n";
    out += "  settings block: " + std::to_string(kSettingsBlockSize) + " bytes\n";
    // These subspans stay inside the file because the search accepts only an offset where all
    // three blocks fit.
    out += "  logo block: " + DescribeBitmap(file.subspan(at + kSettingsBlockSize, kLogoBlockSize)) + "\n";
    out += "  small logo block: " +
           DescribeBitmap(file.subspan(at + kSettingsBlockSize + kLogoBlockSize, kSmallLogoBlockSize)) + "\n";
  } else {
    out += search.error + "\n";
  }
  // The map holds each item name once, in sorted order, with its number of occurrences.
  std::map<std::string, int> counts;
  for (const std::string& name : ListProgramItemNames(file)) ++counts[name];
  for (const auto& [name, count] : counts) {
    const Bytes value = FindProgramItem(file, name);
    out += "item " + name + ": " + std::to_string(value.size()) + " bytes";
    if (count > 1) out += " (" + std::to_string(count) + " occurrences; the last counts)";
    // The settings text item is not a bitmap, and an empty value has nothing to describe.
    if (name != kSettingsTextItem && !value.empty()) out += ", " + DescribeBitmap(value);
    out += "\n";
  }
  return out;
}

std::string EffectiveSettingsText(ByteView file) {
  const Bytes item = FindProgramItem(file, kSettingsTextItem);
  // A non-empty settings item takes precedence over the built-in block; an empty one counts as
  // absent.
  if (!item.empty()) return std::string(item.begin(), item.end());
  const BlockSearch search = FindBuiltInBlocks(file);
  if (!search.offset) return {};
  // The whole block is returned raw, with its markers and filler lines included.
  return std::string(AsText(file.subspan(*search.offset, kSettingsBlockSize)));
}

}  // namespace orv::brand
