/*
 * Resolves each customisation piece by taking the first source that is not empty: the handed-over
 * data, then the program-file item, then the built-in block. The chosen bytes are copied into an
 * owned buffer. CurrentPiece maps the own program file on every call and does not cache the
 * result. Also provides the trace description and the per-process names of the hand-over objects.
 */
#include "settings/customisation.h"

#include <zlib.h>

#include <cstdio>

#include "settings/builtin_blocks.h"
#include "settings/program_file.h"
#include "settings/program_items.h"

namespace orv {

// A function-local static, so it is constructed on first use.
HandedOverPieces& HandedOver() {
  static HandedOverPieces pieces;
  return pieces;
}

std::string_view ItemNameOf(CustomisationPiece piece) {
  switch (piece) {
    case CustomisationPiece::kSettingsText:
      return kSettingsTextItem;
    case CustomisationPiece::kLogo:
      return kLogoItem;
    case CustomisationPiece::kSmallLogo:
      return kSmallLogoItem;
  }
  // Reached only for values outside the enum; it yields an empty name.
  return {};
}

ByteView BuiltInBlockOf(CustomisationPiece piece) {
  switch (piece) {
    case CustomisationPiece::kSettingsText:
      return BuiltInSettingsBlock();
    case CustomisationPiece::kLogo:
      return BuiltInLogoBlock();
    case CustomisationPiece::kSmallLogo:
      return BuiltInSmallLogoBlock();
  }
  return {};
}

CustomisationData PieceFrom(CustomisationPiece piece, const HandedOverPieces& handed_over, ByteView program_file) {
  // An empty handed-over piece counts as absent, so a parent that failed to publish a piece does
  // not block the lower sources. Otherwise the bytes are copied.
  if (!handed_over.Of(piece).empty()) return {handed_over.Of(piece), PieceSource::kHandedOver};
  Bytes item = FindProgramItem(program_file, ItemNameOf(piece));
  // An empty item is treated the same as a missing one and falls through to the built-in block.
  if (!item.empty()) return {std::move(item), PieceSource::kProgramItem};
  const ByteView block = BuiltInBlockOf(piece);
  return {Bytes(block.begin(), block.end()), PieceSource::kBuiltIn};
}

CustomisationData CurrentPiece(CustomisationPiece piece) {
  // The file stays mapped only until this function returns; PieceFrom returns owned bytes, so
  // nothing points into the mapping afterwards.
  const FileView own_file = FileView::Open(OwnProgramPath());
  return PieceFrom(piece, HandedOver(), own_file.Data());
}

std::string SettingsText() {
  const Bytes bytes = CurrentPiece(CustomisationPiece::kSettingsText).bytes;
  return std::string(bytes.begin(), bytes.end());
}

Bytes LogoBitmapData() { return CurrentPiece(CustomisationPiece::kLogo).bytes; }
Bytes SmallLogoBitmapData() { return CurrentPiece(CustomisationPiece::kSmallLogo).bytes; }

std::string_view SourceName(PieceSource source) {
  switch (source) {
    case PieceSource::kHandedOver:
      return "handed over by the parent";
    case PieceSource::kProgramItem:
      return "program-file item";
    case PieceSource::kBuiltIn:
      return "built-in block";
  }
  return {};
}

std::string DescribeBytes(ByteView bytes) {
  // zlib takes lengths as unsigned int; the pieces are far below that.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
  char hex[16];
  // Eight hex digits plus the terminator fit in the 16-byte buffer.
  std::snprintf(hex, sizeof(hex), "%08lx", static_cast<unsigned long>(crc));
  return std::to_string(bytes.size()) + " bytes, crc32 " + hex;
}

std::string HandoverEventName(std::uint32_t process_id) { return "ORVSyncSettingsEvent" + std::to_string(process_id); }

std::string HandoverMappingName(CustomisationPiece piece, std::uint32_t process_id) {
  static constexpr std::string_view kPrefixes[] = {"ORV_Setting_Text_", "ORV_Setting_Bitmap_",
                                                   "ORV_Setting_SmallBitmap_"};
  // Indexed by the enum value, so the prefix order must stay kSettingsText, kLogo, kSmallLogo (0,
  // 1, 2).
  return std::string(kPrefixes[static_cast<std::size_t>(piece)]) + std::to_string(process_id);
}

}  // namespace orv
