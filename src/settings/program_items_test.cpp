#include "settings/program_items.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "settings/builtin_blocks.h"
#include "settings/customisation.h"

namespace orv {
namespace {

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes EveryByteValue() {
  Bytes value;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 256; ++i) value.push_back(static_cast<std::uint8_t>(i));
  return value;
}

TEST(ProgramItemsTest, EveryByteValueRoundTripsThroughAnyFile) {
  const Bytes value = EveryByteValue();
  const Bytes item = MakeProgramItem("NAME", value);
  // Only the four special bytes are escaped, each once per occurrence.
  EXPECT_EQ(item.size(), std::string_view("{NAME}=\"").size() + value.size() + 4 * 2 + 1);
  const Bytes file = Concat({B("MZ\0\"{}\\ program bytes "), item, B("trailing")});
  EXPECT_EQ(FindProgramItem(file, "NAME"), value);
  EXPECT_EQ(FindProgramItem(file, "NAM"), Bytes());
  EXPECT_EQ(FindProgramItem(file, "OTHER"), Bytes());
}

TEST(ProgramItemsTest, LastOfSeveralItemsWins) {
  const Bytes file = Concat({MakeProgramItem("T", B("first")), B("xx"), MakeProgramItem("T", B("second")),
                             MakeProgramItem("U", B("other")), MakeProgramItem("T", B("third"))});
  EXPECT_EQ(FindProgramItem(file, "T"), B("third"));
  EXPECT_EQ(ListProgramItemNames(file), (std::vector<std::string>{"T", "T", "U", "T"}));
}

TEST(ProgramItemsTest, ReaderEdgeCases) {
  struct Case {
    const char* file;
    const char* value;
  };
  const Case cases[] = {
      {"{K}=\"\\\"\"", ""},          // a single escaped quote: nothing plain taken, empty
      {"{K}=\"\\\\\\{a\"", "\\{a"},  // escapes with a plain byte keep every byte
      {"{K}=\"open to the end", "open to the end"},
      {"{K}=\"ends in a lone escape\\", "ends in a lone escape"},
      {"{K}=\"\"", ""},
      {"{K}= \"x\"", ""},  // not the opening text
  };
  for (const Case& c : cases) {
    const Bytes value = FindProgramItem(B(c.file), "K");
    EXPECT_EQ(std::string(value.begin(), value.end()), c.value) << c.file;
  }
}

TEST(ProgramItemsTest, ValueBeyondTheCapIsNotUsed) {
  Bytes file = B("{K}=\"");
  file.resize(file.size() + kMaxItemValueSize, 'v');
  EXPECT_EQ(FindProgramItem(file, "K").size(), kMaxItemValueSize);
  file.push_back('v');
  EXPECT_TRUE(FindProgramItem(file, "K").empty());
}

TEST(ProgramItemsTest, ReadProgramItemReadsARealFileAndFallsBack) {
  const std::string path = ::testing::TempDir() + "orv_items_test.bin";
  {
    const Bytes file = Concat({B("program"), MakeProgramItem("K", B("value")), MakeProgramItem("E", B(""))});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  EXPECT_EQ(ReadProgramItem("K", "dflt", path), "value");
  EXPECT_EQ(ReadProgramItem("E", "dflt", path), "dflt");
  EXPECT_EQ(ReadProgramItem("missing", "dflt", path), "dflt");
  EXPECT_EQ(ReadProgramItem("K", "dflt", path + ".absent"), "dflt");
  std::remove(path.c_str());
}

TEST(CustomisationTest, EachPieceComesFromTheFirstSourceThatHasIt) {
  const Bytes file = Concat({B("program"), MakeProgramItem(kSettingsTextItem, B("appname=Item\r\nend")),
                             MakeProgramItem(kSmallLogoItem, B(""))});
  HandedOverPieces handed;
  handed.Of(CustomisationPiece::kLogo) = B("handed logo");

  const CustomisationData text = PieceFrom(CustomisationPiece::kSettingsText, handed, file);
  EXPECT_EQ(text.source, PieceSource::kProgramItem);
  EXPECT_EQ(text.bytes, B("appname=Item\r\nend"));
  const CustomisationData logo = PieceFrom(CustomisationPiece::kLogo, handed, file);
  EXPECT_EQ(logo.source, PieceSource::kHandedOver);
  EXPECT_EQ(logo.bytes, B("handed logo"));
  const CustomisationData small = PieceFrom(CustomisationPiece::kSmallLogo, handed, file);  // empty item
  EXPECT_EQ(small.source, PieceSource::kBuiltIn);
  EXPECT_EQ(small.bytes.size(), kSmallLogoBlockSize);

  handed.Of(CustomisationPiece::kSettingsText) = B("appname=Parent\r\nend");
  EXPECT_EQ(PieceFrom(CustomisationPiece::kSettingsText, handed, file).bytes, B("appname=Parent\r\nend"));
}

TEST(CustomisationTest, HandoverNamesCarryTheProcessId) {
  EXPECT_EQ(HandoverEventName(4711), "ORVSyncSettingsEvent4711");
  EXPECT_EQ(HandoverMappingName(CustomisationPiece::kSettingsText, 12), "ORV_Setting_Text_12");
  EXPECT_EQ(HandoverMappingName(CustomisationPiece::kLogo, 12), "ORV_Setting_Bitmap_12");
  EXPECT_EQ(HandoverMappingName(CustomisationPiece::kSmallLogo, 12), "ORV_Setting_SmallBitmap_12");
  EXPECT_EQ(DescribeBytes(B("123456789")), "9 bytes, crc32 cbf43926");
}

}  // namespace
}  // namespace orv
