/*
 * Tests branding against a small fake program made of code bytes with a stray settings begin
 * marker, the three built-in blocks, and trailing code. The cases cover finding the blocks,
 * in-place branding that keeps the size and the surrounding bytes, settings blocks of exact size
 * for every text length, appended items overriding the blocks, and refusals that leave the file
 * unchanged. Settings written into the file are read back through ApplySettings and SettingValue
 * to confirm the settings reader sees them.
 */
#include "brand_image.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/bitmap_file.h"
#include "settings/branding_settings.h"
#include "settings/builtin_blocks.h"
#include "settings/program_items.h"
#include "settings/settings_text.h"

namespace orv::brand {
namespace {

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

void Append(Bytes& to, ByteView bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// A small stand-in for orv_k.exe: code bytes, the three built-in blocks as
// the program carries them, more code bytes.
Bytes FakeProgram() {
  // The stray marker shows that the search ignores a begin marker with no end marker at the
  // settings block's distance.
  Bytes file = B("MZ fake code [<BEGIN:SETTINGS>] a stray marker ");
  Append(file, BuiltInSettingsBlock());
  Append(file, BuiltInLogoBlock());
  Append(file, BuiltInSmallLogoBlock());
  Append(file, B(" more code"));
  return file;
}

// The length of the prefix string above: 13 + 18 + 16 bytes.
constexpr std::size_t kBlocksAt = 47;

// A valid logo of the block's size that differs from the built-in one.
Bytes OtherLogo(ByteView block) {
  Bytes logo(block.begin(), block.end());
  // Keeps the first 1078 bytes and inverts every byte after them, so the result has the block's
  // size but different content.
  for (std::size_t i = 1078; i < logo.size(); ++i) logo[i] = static_cast<std::uint8_t>(255 - logo[i]);
  return logo;
}

std::string BlockText(const Bytes& file) {
  return std::string(file.begin() + kBlocksAt, file.begin() + kBlocksAt + kSettingsBlockSize);
}

TEST(BrandImageTest, FindsTheBlocksByTheirMarkerOnly) {
  const Bytes file = FakeProgram();
  ASSERT_EQ(FindBuiltInBlocks(file).offset, kBlocksAt);

  EXPECT_FALSE(FindBuiltInBlocks(B("no blocks here")).offset);
  Bytes twice = FakeProgram();
  Append(twice, BuiltInSettingsBlock());
  Append(twice, BuiltInLogoBlock());
  Append(twice, BuiltInSmallLogoBlock());
  // Two complete copies of the blocks make the match ambiguous, so no offset is returned.
  EXPECT_FALSE(FindBuiltInBlocks(twice).offset);
  Bytes cut(file.begin(), file.begin() + kBlocksAt + kSettingsBlockSize + 100);
  EXPECT_FALSE(FindBuiltInBlocks(cut).offset);  // the logos would not fit
}

TEST(BrandImageTest, InPlaceKeepsSizesAndEverythingAroundTheBlocks) {
  const Bytes original = FakeProgram();
  Bytes file = original;
  BrandRequest request;
  request.settings_text = "appname=Acme Help\nservername1=Relay.Example.Test\n";
  request.logo = OtherLogo(BuiltInLogoBlock());
  request.small_logo = OtherLogo(BuiltInSmallLogoBlock());
  std::string error;
  ASSERT_TRUE(Brand(file, request, error)) << error;

  // In-place branding must not move anything: the size, the 47 bytes before the blocks and the 10
  // trailing bytes all stay the same.
  ASSERT_EQ(file.size(), original.size());
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + kBlocksAt, original.begin()));
  EXPECT_TRUE(std::equal(file.end() - 10, file.end(), original.end() - 10));
  const std::string block = BlockText(file);
  EXPECT_EQ(block.rfind(kSettingsBeginMarker, 0), 0u);
  EXPECT_EQ(block.substr(block.size() - kSettingsEndMarker.size()), kSettingsEndMarker);
  EXPECT_EQ(FindBuiltInBlocks(file).offset, kBlocksAt);  // can be branded again

  BrandingSettings settings;
  // The rewritten block goes through the settings reader to show that the LF-only text stays
  // readable after normalisation.
  ApplySettings(block, "", settings);
  EXPECT_EQ(settings.app_title.View(), "Acme Help 2.34");
  EXPECT_EQ(settings.relay_host1.View(), "relay.example.test");
  const std::size_t logo_at = kBlocksAt + kSettingsBlockSize;
  EXPECT_TRUE(std::equal(request.logo->begin(), request.logo->end(), file.begin() + logo_at));
  EXPECT_TRUE(
      std::equal(request.small_logo->begin(), request.small_logo->end(), file.begin() + logo_at + kLogoBlockSize));
}

TEST(BrandImageTest, SettingsBlockIsExactForEveryTextLength) {
  // Room for the normalised text: the block size minus the begin marker, its CR LF and the end
  // marker.
  const std::size_t room = kSettingsBlockSize - kSettingsBeginMarker.size() - 2 - kSettingsEndMarker.size();
  // The text gets a closing CR LF, so it may fill the room but for two bytes.
  for (std::size_t length = 0; length <= room - 2; ++length) {
    // Lengths below 2 use plain a's; longer ones form a k= setting whose value fills the rest.
    const std::string text = length < 2 ? std::string(length, 'a') : "k=" + std::string(length - 2, 'v');
    std::string error;
    const Bytes block = MakeSettingsBlock(text, error);
    // Sweeping every length reaches the case with exactly one byte of room, at length room - 3,
    // and every remainder Filler can be given.
    ASSERT_EQ(block.size(), kSettingsBlockSize) << length;
    const std::string as_text(block.begin(), block.end());
    // Length 2 gives an empty value, so the readback check starts at 3.
    if (length >= 3) {
      ASSERT_EQ(SettingValue(as_text, "k", "none"), std::string(length - 2, 'v')) << length;
    }
  }
  std::string error;
  // room - 1 bytes normalise to room + 1, one more than the block holds.
  EXPECT_TRUE(MakeSettingsBlock(std::string(room - 1, 'a'), error).empty());
  EXPECT_NE(error.find("--append"), std::string::npos);
}

TEST(BrandImageTest, AppendedItemsWinAndTheBlocksStay) {
  Bytes file = FakeProgram();
  BrandRequest request;
  request.append = true;
  // The first text is already CR LF-terminated; the second relies on normalisation.
  request.settings_text = "appname=First\r\n";
  std::string error;
  ASSERT_TRUE(Brand(file, request, error)) << error;
  request.settings_text = "appname=Second\n";
  request.logo = OtherLogo(BuiltInLogoBlock());
  request.logo->push_back(0);  // appended logos need not have the block's size
  ASSERT_TRUE(Brand(file, request, error)) << error;

  // Only the last settings item counts; its 16 bytes of text plus the end marker make the 34 bytes
  // listed below.
  EXPECT_EQ(EffectiveSettingsText(file), "appname=Second\r\n[</END:SETTINGS>].");
  BrandingSettings settings;
  ApplySettings(EffectiveSettingsText(file), "", settings);
  EXPECT_EQ(settings.app_name.View(), "Second");  // the provider's last line is read too
  EXPECT_EQ(FindProgramItem(file, kLogoItem), *request.logo);
  // Appending leaves the built-in settings block exactly as it was.
  EXPECT_EQ(BlockText(file), BlockText(FakeProgram()));
  const std::string listing = Describe(file);
  EXPECT_NE(listing.find("built-in blocks at offset 47"), std::string::npos) << listing;
  EXPECT_NE(listing.find("item ORVSETTINGSTEXT: 34 bytes (2 occurrences; the last counts)"), std::string::npos)
      << listing;
  // The appended logo is one byte longer than the logo block, yet it is still described as a
  // usable BMP.
  EXPECT_NE(listing.find("item ORVSETTINGSBITMAP: 17799 bytes, BMP 150 x 110"), std::string::npos) << listing;
}

TEST(BrandImageTest, RefusesWhatDoesNotFitAndLeavesTheFileAlone) {
  const Bytes original = FakeProgram();
  Bytes too_big_logo = OtherLogo(BuiltInLogoBlock());
  too_big_logo.push_back(0);
  Bytes broken_logo = OtherLogo(BuiltInLogoBlock());
  broken_logo[10] = 0xFF;  // pixel offset beyond the data
  struct Case {
    const char* what;
    BrandRequest request;
  };
  // Each case fails in validation: the text exceeds the room, the logo is one byte too long, the
  // header check rejects the broken logo even when appending, and a large logo does not match the
  // small block's size.
  const Case cases[] = {
      {"text too long", {std::string(5000, 'a'), std::nullopt, std::nullopt, false}},
      {"logo of another size", {std::nullopt, too_big_logo, std::nullopt, false}},
      {"logo with a broken header", {std::nullopt, broken_logo, std::nullopt, false}},
      {"broken logo appended", {std::nullopt, broken_logo, std::nullopt, true}},
      {"small logo in the large block", {std::nullopt, std::nullopt, OtherLogo(BuiltInLogoBlock()), false}},
  };
  for (const Case& c : cases) {
    Bytes file = original;
    std::string error;
    EXPECT_FALSE(Brand(file, c.request, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // A refused request must leave every byte of the file as it was.
    EXPECT_EQ(file, original) << c.what;
  }
  Bytes no_blocks = B("MZ nothing");
  std::string error;
  BrandRequest text_only;
  text_only.settings_text = "appname=X\r\n";
  // With no blocks found, the in-place path passes the search's error text through unchanged.
  EXPECT_FALSE(Brand(no_blocks, text_only, error));
  EXPECT_EQ(error, "no built-in customisation blocks found");
}

}  // namespace
}  // namespace orv::brand
