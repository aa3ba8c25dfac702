// The scripted participant's viewer: its pictures of each depth, the
// screenshot conversion and reader, and the lines and states its screen
// steps rely on.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "peer_screen.h"
#include "screen/screen_encoder.h"
#include "screen/synthetic_screen.h"
#include "screen_rgb.h"

namespace orv {
namespace {

// A palette whose system colour slots are all zero. The tests and Host use the same one, so the
// host side and the viewer side convert alike.
const Palette kZeroSystemPalette = BuiltInPalette(std::array<std::uint32_t, kSystemColourSlots>{});

RgbImage OnePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { return {1, 1, {red, green, blue}}; }

TEST(ScreenRgbTest, ScreenshotPixelsLookAsTheDepthShowsThem) {
  struct Case {
    RgbImage shot;
    int depth;
    RgbImage shown;
  };
  // The last two cases expect an empty image: depth 32, and a 2x2 image that holds only three
  // bytes.
  const Case kCases[] = {
      {OnePixel(255, 0, 0), 4, OnePixel(255, 0, 0)},
      {OnePixel(255, 0, 0), 8, OnePixel(255, 0, 0)},
      {OnePixel(255, 0, 0), 16, OnePixel(255, 0, 0)},
      // 5 bits per channel, widened again: 100 -> 12 -> 99.
      {OnePixel(100, 150, 200), 16, OnePixel(99, 148, 206)},
      // The nearest cube colour, and the table's grey.
      {OnePixel(100, 150, 200), 8, OnePixel(0x66, 0x99, 0xCC)},
      {OnePixel(100, 150, 200), 4, OnePixel(127, 127, 127)},
      {OnePixel(0x33, 0x66, 0x99), 8, OnePixel(0x33, 0x66, 0x99)},
      {OnePixel(1, 2, 3), 32, {}},
      {{2, 2, {1, 2, 3}}, 16, {}},
  };
  for (const Case& c : kCases) {
    // Each failure is labelled with the input bytes and the depth.
    SCOPED_TRACE(testing::PrintToString(c.shot.pixels) + " depth " + std::to_string(c.depth));
    EXPECT_EQ(ConvertLikeHost(c.shot, c.depth, kZeroSystemPalette), c.shown);
  }
}

TEST(ScreenRgbTest, PicturesAreTopRowFirstAndUnusedValuesShowBlack) {
  // 3 x 2 at 16 colours: the top row is DIB row 1; nibble 15 has no colour.
  DibImage image(3, 2, 4);
  image.Row(1)[0] = 0xAF;  // red, (15)
  image.Row(1)[1] = 0x80;  // blue, pad
  // The picture is 3 x 2 x 3 = 18 bytes, with the top row first.
  const RgbImage picture = ImageToRgb(image, kZeroSystemPalette);
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.pixels, (Bytes{255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(ScreenRgbTest, PpmReaderTakesBinaryPpmOnly) {
  RgbImage image;
  std::string error;
  // A header with a '#' comment line. It is followed by exactly 2 * 1 * 3 = 6 pixel bytes.
  Bytes good = Text("P6\n# shot\n2 1\n255\n");
  good.insert(good.end(), {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(ParsePpm(good, image, error)) << error;
  EXPECT_EQ(image, (RgbImage{2, 1, {1, 2, 3, 4, 5, 6}}));

  // The bad inputs, in order: the ASCII P3 form, maxval 65535, one pixel byte short, one byte too
  // many, zero width, width 20000, no separator after maxval, a non-numeric height, and empty
  // input.
  const char* kBad[] = {"P3\n2 1\n255\n123456",  "P6\n2 1\n65535\n123456", "P6\n2 1\n255\n12345",
                        "P6\n2 1\n255\n1234567", "P6\n0 1\n255\n",         "P6\n20000 1\n255\n",
                        "P6\n2 1\n255",          "P6\n2 x\n255\n123456",   ""};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParsePpm(Text(bad), image, error));
    // Every rejection must leave an error text.
    EXPECT_FALSE(error.empty());
  }
}

// Owner 3 and the 40 x 30 size reappear in the expected lines, as in "screen-open 3 40x30 16".
constexpr std::int32_t kOwner = 3;
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Screen messages as a host makes them, from a synthetic screen.
class Host final : public ScreenMessageSink {
 public:
  // Stores a copy of each message and always reports success, so Encode can pick it up.
  bool SendScreenMessage(ByteView message) override {
    sent_.emplace_back(message.begin(), message.end());
    return true;
  }
  Bytes Info(int depth) const {
    ScreenInfo info;
    info.owner = kOwner;
    info.width = kWidth;
    info.height = kHeight;
    info.depth = depth;
    info.palette = kZeroSystemPalette;
    return SerializeScreenInfo(info);
  }
  // The changes of one step as one update.
  Bytes Update(int depth) { return Encode(screen_.Step(), depth); }
  // Everything again, as after a resync.
  Bytes Whole(int depth) {
    encoder_.ResetPrevious();
    // The bounds are inclusive, 0..39 and 0..29, and they appear in the printed line as "0 0 40
    // 30".
    return Encode({{0, 0, kWidth - 1, kHeight - 1}}, depth);
  }
  const DibImage& Frame() const { return screen_.Frame(); }

 private:
  Bytes Encode(const std::vector<ScreenRect>& bands, int depth) {
    sent_.clear();
    // Each call clears sent_ first and expects the pass to produce exactly one message. When it
    // produces none, the empty Bytes lets the test go on and fail on its checks.
    encoder_.EncodePass(screen_.Frame(), bands, depth, 0, *this);
    EXPECT_EQ(sent_.size(), 1u);
    return sent_.empty() ? Bytes() : sent_.back();
  }

  SyntheticScreen screen_{kWidth, kHeight, 2};
  // Same owner, size and palette as Info, so the viewer decodes what this encoder sends.
  ScreenEncoder encoder_{kOwner, kWidth, kHeight, kZeroSystemPalette};
  std::vector<Bytes> sent_;
};

class PeerScreenTest : public testing::Test {
 protected:
  std::vector<std::string> Lines() {
    // The output is flushed before reading. The file is then sought to its end so that later
    // output is appended after what was read.
    std::fflush(file_);
    std::rewind(file_);
    std::vector<std::string> lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file_)) lines.emplace_back(buffer, std::strcspn(buffer, "\n"));
    std::fseek(file_, 0, SEEK_END);
    return lines;
  }
  void TearDown() override { std::fclose(file_); }

  // Members are built in declaration order, so file_ must come before out_, which writes to it.
  // TearDown closes it.
  std::FILE* file_ = std::tmpfile();
  PeerOutput out_{file_};
  ManualClock clock_;
  int refreshes_ = 0;
  PeerScreen screen_{out_, clock_, [this] { ++refreshes_; }};
  Host host_;
};

TEST_F(PeerScreenTest, EventsArePrintedAndUpdateLinesLimited) {
  // Before any ScreenInfo the update is dropped, printed as "screen-dropped 3", and exactly one
  // refresh is asked for.
  screen_.OnScreenMessage(kOwner, host_.Update(16));  // no ScreenInfo yet
  EXPECT_EQ(refreshes_, 1);
  screen_.OnScreenMessage(kOwner, host_.Info(16));
  screen_.OnScreenMessage(kOwner, host_.Whole(16));
  screen_.OnScreenMessage(kOwner, host_.Update(16));  // within 250 ms: counted only
  // Advancing exactly 250 ms lets the next update line through, and it reports the one update that
  // was not printed.
  clock_.Advance(kScreenLineIntervalMs);
  screen_.OnScreenMessage(kOwner, host_.Whole(16));
  screen_.OnScreenMessage(kOwner, SerializeScreenClosed(kOwner));
  const std::vector<std::string> wanted = {"screen-dropped 3", "screen-open 3 40x30 16", "screen-update 3 0 0 40 30",
                                           "screen-update 3 0 0 40 30 skipped 1", "screen-closed 3"};
  EXPECT_EQ(Lines(), wanted);
  // Three updates count. They are the two whole passes and the one change after the ScreenInfo.
  // The update that arrived before it is not counted.
  EXPECT_EQ(screen_.Updates(), 3u);
  // The clock has not moved since the ScreenClosed arrived, so the last message time equals the
  // current time.
  EXPECT_EQ(screen_.LastMessageMs(), clock_.NowMs());
}

TEST_F(PeerScreenTest, EachScreenInfoMakesANewImageThatIsCompleteAfterAnUpdate) {
  ScreenAbout about;
  EXPECT_FALSE(screen_.CompleteScreen(0, about));
  screen_.OnScreenMessage(kOwner, host_.Info(16));
  EXPECT_FALSE(screen_.CompleteScreen(0, about)) << "no update yet";
  screen_.OnScreenMessage(kOwner, host_.Whole(16));
  ASSERT_TRUE(screen_.CompleteScreen(0, about));
  EXPECT_EQ(about.generation, 1u);
  // Generation 1 is the newest, and it is not later than 1.
  EXPECT_FALSE(screen_.CompleteScreen(1, about)) << "already waited for";

  screen_.OnScreenMessage(kOwner, host_.Info(4));
  screen_.OnScreenMessage(kOwner, host_.Whole(4));
  // The second ScreenInfo, at depth 4, made generation 2.
  ASSERT_TRUE(screen_.CompleteScreen(1, about));
  EXPECT_EQ(about.generation, 2u);
  EXPECT_EQ(about.depth, 4);

  RgbImage picture, converted;
  ASSERT_TRUE(screen_.Picture(-1, picture, about));
  const RgbImage frame = ImageToRgb(host_.Frame(), kZeroSystemPalette);
  // The viewer's image must equal the host's frame converted at depth 4.
  EXPECT_EQ(picture, ConvertLikeHost(frame, 4, kZeroSystemPalette));
  std::string error;
  ASSERT_TRUE(screen_.ConvertShot(kOwner, frame, converted, about, error)) << error;
  EXPECT_EQ(converted, picture);
  EXPECT_FALSE(screen_.ConvertShot(kOwner, OnePixel(0, 0, 0), converted, about, error));
  EXPECT_EQ(error, "screenshot is 1x1, the screen 40x30");

  screen_.OnScreenMessage(kOwner, SerializeScreenClosed(kOwner));
  // After ScreenClosed there is no screen, either for the owner or for -1.
  EXPECT_FALSE(screen_.Picture(kOwner, picture, about));
  EXPECT_FALSE(screen_.ConvertShot(-1, frame, converted, about, error));
}

}  // namespace
}  // namespace orv
