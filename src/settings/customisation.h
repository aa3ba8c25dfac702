#pragma once
// The three pieces of customisation data of a branded copy (the settings text,
// the logo bitmap and the small logo bitmap) and where each comes from: the
// first of
//   1. the data a parent process handed over at start (self-update),
//   2. the program-file item of the piece,
//   3. the built-in block of the piece,
// that yields something. Nothing is cached: every call looks again.
//
// Threads: the handed-over pieces are set once on the main thread during
// start-up, before any other thread exists, and only read afterwards; the
// lookups may then run on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_io.h"

namespace orv {

enum class CustomisationPiece { kSettingsText = 0, kLogo = 1, kSmallLogo = 2 };
inline constexpr std::array<CustomisationPiece, 3> kCustomisationPieces = {
    CustomisationPiece::kSettingsText, CustomisationPiece::kLogo, CustomisationPiece::kSmallLogo};

struct HandedOverPieces {
  std::array<Bytes, 3> data;

  Bytes& Of(CustomisationPiece piece) { return data[static_cast<std::size_t>(piece)]; }
  const Bytes& Of(CustomisationPiece piece) const { return data[static_cast<std::size_t>(piece)]; }
};

// The process's one instance: empty until a parent's data is taken over.
HandedOverPieces& HandedOver();

enum class PieceSource { kHandedOver, kProgramItem, kBuiltIn };

struct CustomisationData {
  Bytes bytes;
  PieceSource source = PieceSource::kBuiltIn;
};

std::string_view ItemNameOf(CustomisationPiece piece);
ByteView BuiltInBlockOf(CustomisationPiece piece);

// The piece from the first source that has it, over explicit sources.
CustomisationData PieceFrom(CustomisationPiece piece, const HandedOverPieces& handed_over, ByteView program_file);

// The same over this process's sources (the program file is mapped per call).
CustomisationData CurrentPiece(CustomisationPiece piece);
std::string SettingsText();
Bytes LogoBitmapData();
Bytes SmallLogoBitmapData();

std::string_view SourceName(PieceSource source);

// For trace lines: "<size> bytes, crc32 <8 hex digits>", so that two processes
// can show that they hold the same bytes.
std::string DescribeBytes(ByteView bytes);

// Names of the hand-over objects of the process `process_id`.
std::string HandoverEventName(std::uint32_t process_id);
std::string HandoverMappingName(CustomisationPiece piece, std::uint32_t process_id);

}  // namespace orv
