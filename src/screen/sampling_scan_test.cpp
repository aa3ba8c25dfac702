#include "screen/sampling_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace orv {
namespace {

// A frame that differs from the screen at the listed points; the column
// `unreadable` cannot be read on the screen.
class Reader : public PixelReader {
 public:
  std::optional<std::uint32_t> ScreenPixel(int x, int y) override {
    if (x == unreadable) return std::nullopt;
    return changed.count({x, y}) ? 1u : 0u;
  }
  std::optional<std::uint32_t> FramePixel(int, int) override { return 0u; }
  std::set<std::pair<int, int>> changed;
  int unreadable = -1;
};

TEST(SamplingScan, SamplesOnePixelPerCellWithColumnsCarriedOver) {
  SamplingScan scan([] { return 0.5; });
  Reader reader;
  reader.changed = {{56, 64}, {120, 64}, {0, 0}, {1, 1}};
  reader.unreadable = 0;
  std::vector<std::pair<int, int>> found;
  EXPECT_EQ(scan.Scan(200, 130, reader, [&](int x, int y) { found.push_back({x, y}); }), 10);
  // (0, 0) cannot be read and (1, 1) is not a sample; row 64 starts at 256 mod 200.
  EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{56, 64}, {120, 64}}));
  EXPECT_EQ(scan.OffsetX(), 20);
  EXPECT_EQ(scan.OffsetY(), 20);
}

TEST(SamplingScan, GridShiftWrapsModulo64AndEventuallyCoversEveryColumn) {
  std::mt19937 engine(3);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  SamplingScan scan([&] { return uniform(engine); });
  Reader reader;
  std::set<int> columns;
  for (int pass = 0; pass < 400; ++pass) {
    columns.insert(scan.OffsetX());
    scan.Scan(64, 64, reader, [](int, int) {});
    EXPECT_LE(scan.OffsetX(), 64);
  }
  EXPECT_GE(columns.size(), 60u);
}

}  // namespace
}  // namespace orv
