/*
 * Tests small base helpers: FixedText truncation, ReplaceAll, LeadingNumber and blank trimming,
 * auto-reset and manual Events with WaitFirst, and the little-endian writer and reader with their
 * bounds failures and empty views.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/event.h"
#include "base/fixed_text.h"
#include "base/text_util.h"

namespace orv {
namespace {

TEST(FixedTextTest, CutsToSizeMinusOneAndStopsAtZeroByte) {
  FixedText<4> text;
  text.Set("abcdef");
  // A FixedText<4> keeps at most 3 characters, and an embedded zero byte ends the text earlier.
  EXPECT_EQ(text.View(), "abc");
  text.Set(std::string_view("a\0b", 3));
  EXPECT_EQ(text.View(), "a");
  text.Set("");
  EXPECT_TRUE(text.Empty());
}

TEST(TextUtilTest, ReplaceAllIsLeftToRightAndNonOverlapping) {
  // Matches do not overlap: "aa" in "aaa" is replaced once and the last "a" stays; inserted text
  // is not searched again, so "&" to "&&" does not loop; an empty pattern changes nothing.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("&&x&", "&", "&&"), "&&&&x&&");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(TextUtilTest, LeadingNumberTakesLeadingDigitsAndSaturates) {
  EXPECT_EQ(LeadingNumber("12345abc"), 12345);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  EXPECT_EQ(LeadingNumber(""), 0);
  // Digits beyond the 32-bit range saturate instead of wrapping.
  EXPECT_EQ(LeadingNumber("99999999999999999999"), 2147483647);
  EXPECT_EQ(UpToBlank("ab cd"), "ab");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
}

TEST(EventTest, AutoResetIsTakenOnceManualStaysSet) {
  Event automatic(ResetMode::kAuto);
  automatic.Set();
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0));

  Event manual(ResetMode::kManual);
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(10));
}

TEST(EventTest, WaitWakesOnSetFromAnotherThreadAndWaitFirstTakesOnlyOne) {
  Event first, second;
  std::thread setter([&] { second.Set(); });
  // WaitFirst gives the index of the event that was set, here 1, and -1 on timeout.
  EXPECT_EQ(Event::WaitFirst(first, second, 5000), 1);
  setter.join();
  EXPECT_EQ(Event::WaitFirst(first, second, 20), -1);
  first.Set();
  second.Set();
  // With both set it reports 0 and leaves second set, as the next check shows.
  EXPECT_EQ(Event::WaitFirst(first, second, 0), 0);
  EXPECT_TRUE(second.Wait(0));
}

}  // namespace
}  // namespace orv

#include "base/byte_io.h"

namespace orv {
namespace {

TEST(ByteIoTest, WritesLittleEndianAndReadsBackWithinBounds) {
  Bytes out;
  LeWriter w(out);
  w.U16(0x1234);
  w.I32(-2);
  w.F64(1.5);
  w.FixedText("abcdef", 4);
  // A 16-bit, a 32-bit and a 64-bit field plus a 4-byte text field: 18 bytes.
  ASSERT_EQ(out.size(), 2u + 4 + 8 + 4);
  EXPECT_EQ(out[0], 0x34);
  // out[2] is the low byte of -2 (0xFFFFFFFE) and out[5] its high byte.
  EXPECT_EQ(out[2], 0xFE);
  EXPECT_EQ(out[5], 0xFF);

  LeReader r(out);
  std::uint16_t u16 = 0;
  std::int32_t i32 = 0;
  double f64 = 0;
  std::string text;
  EXPECT_TRUE(r.U16(u16) && r.I32(i32) && r.F64(f64) && r.FixedText(4, text));
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(f64, 1.5);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteIoTest, LooseAccessIsLittleEndianAtAnyOffset) {
  std::uint8_t bytes[7] = {};
  StoreLe32(bytes + 1, 0x11223344);
  StoreLe16(bytes + 5, 0xA1B2);
  EXPECT_EQ(bytes[1], 0x44);
  EXPECT_EQ(bytes[4], 0x11);
  EXPECT_EQ(bytes[5], 0xB2);
  EXPECT_EQ(LoadLe32(bytes + 1), 0x11223344u);
  EXPECT_EQ(LoadLe16(bytes + 5), 0xA1B2);
  // Bytes 3 and 4 hold 0x22 and 0x11, the upper half of the 32-bit value stored at offset 1.
  EXPECT_EQ(LoadLe16(bytes + 3), 0x1122);
}

TEST(ByteIoTest, AShortReadFailsAndTheReaderStaysFailed) {
  const Bytes data = {1, 2, 3};
  LeReader r(data);
  std::uint32_t u32;
  std::uint8_t u8;
  // Three bytes cannot hold four.
  EXPECT_FALSE(r.U32(u32));
  EXPECT_FALSE(r.U8(u8));  // would fit, but the record is already broken
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Remaining(), 0u);
  ByteView view;
  LeReader huge(data);
  // A count of SIZE_MAX must fail: Take compares it with the remaining length instead of adding it
  // to the position.
  EXPECT_FALSE(huge.Raw(static_cast<std::size_t>(-1), view));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(ByteIoTest, EmptyViewsWithoutDataAreWrittenAsEmptyFields) {
  Bytes out;
  LeWriter w(out);
  // A default string_view has no data pointer; it still gives four zero bytes and an empty
  // FixedText.
  w.FixedText(std::string_view(), 4);
  EXPECT_EQ(out, Bytes(4, 0));
  FixedText<4> text;
  text.Set(std::string_view());
  EXPECT_TRUE(text.Empty());
}

}  // namespace
}  // namespace orv
