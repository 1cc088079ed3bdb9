// Pictures in colour half-blocks: each cell the area means above and below, in truecolor or the
// 256 colours, at the monitor's shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal/termout.h"
#include "tests/support/pattern.h"
#include "tests/termout/helpers.h"

namespace {

using namespace termout;

// A checker of black and white pixels is grey in every cell: 4 (80x25) and 2 (132x50) picture
// rows to a half-cell, each column half of each. Without truecolor the grey's own 256-colour
// entry: quantised after averaging, where quantising first would give black or white.
TEST(TermBlocks, ACheckerIsItsMeanInEveryCellInBothColourModes) {
  static vga::State s;
  vga::SetMode(s, vga::kPictureMode);
  s.dac[0] = vga::Rgb666{0, 0, 0};
  s.dac[1] = vga::Rgb666{63, 63, 63};
  for (int y = 0; y < vga::kHeight; ++y)
    for (int x = 0; x < vga::kWidth; ++x) s.pixels[y * vga::kWidth + x] = (x + y) & 1;
  ++s.version;
  const std::uint32_t grey = 0x808080;  // 127.5, rounded up
  ASSERT_EQ(Nearest256Of(grey), 244u);
  ASSERT_EQ(Nearest256Of(0), 16u);
  ASSERT_EQ(Nearest256Of(0xFFFFFF), 231u);
  for (const Size size : {Size{80, 25}, Size{132, 50}}) {
    for (const bool truecolor : {true, false}) {
      SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                   (truecolor ? " truecolor" : " 256"));
      Screen screen(Caps{Graphics::kBlocks, truecolor, false});
      std::string out;
      screen.Draw(s, size, out);
      Vt vt(size.rows, size.cols);
      vt.Write(out);
      const auto place = vgaterm::term::PlacePicture(size, Graphics::kBlocks);
      for (int r = 0; r < place.rows; ++r) {
        for (int c = 0; c < place.cols; ++c) {
          const VTermScreenCell got = vt.Cell(place.row + r, place.col + c);
          ASSERT_EQ(got.chars[0], ' ') << r << "," << c << ": one colour in the whole cell";
          if (truecolor) {
            ASSERT_EQ(RgbOf(got.bg), grey) << r << "," << c;
          } else {
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.bg));
            ASSERT_EQ(got.bg.indexed.idx, 244) << r << "," << c;
          }
        }
      }
    }
  }
}

TEST(TermBlocks, CellsShowTheAreaMeansAboveAndBelowAtTheMonitorsShape) {
  static vga::State s;
  support::pattern::Fill(s);
  struct Case {
    Size size;
    bool truecolor;
  };
  for (const Case& k : {Case{{80, 25}, true}, Case{{200, 60}, true}, Case{{80, 25}, false},
                        Case{{132, 50}, false}}) {
    SCOPED_TRACE(std::to_string(k.size.cols) + "x" + std::to_string(k.size.rows) +
                 (k.truecolor ? " truecolor" : " 256"));
    const auto place = vgaterm::term::PlacePicture(k.size, Graphics::kBlocks);
    // 4:3 in square pixels, two to a cell, as large as fits.
    EXPECT_NEAR(place.cols * 3.0 / 4.0, place.rows * 2.0, 2.0);
    EXPECT_TRUE(place.cols == k.size.cols || place.rows == k.size.rows);
    Screen screen(Caps{Graphics::kBlocks, k.truecolor, false});
    std::string out;
    screen.Draw(s, k.size, out);
    Vt vt(k.size.rows, k.size.cols);
    vt.Write(out);
    const int w = place.cols, h = place.rows * 2;
    std::vector<std::uint32_t> palette = Palette(s);
    auto mean = [&](int x, int y) {
      return AreaMean(s.pixels.data(), vga::kWidth, vga::kHeight, palette.data(), w, h, x, y);
    };
    for (int r = 0; r < place.rows; ++r) {
      for (int c = 0; c < place.cols; ++c) {
        const std::uint32_t top = mean(c, 2 * r), bottom = mean(c, 2 * r + 1);
        const VTermScreenCell got = vt.Cell(place.row + r, place.col + c);
        const bool solid = got.chars[0] == ' ';
        ASSERT_TRUE(solid || got.chars[0] == 0x2580) << r << "," << c;
        auto expect = [&](const VTermColor& col, std::uint32_t rgb) {
          if (k.truecolor) return RgbOf(col) == rgb;
          return VTERM_COLOR_IS_INDEXED(&col) && col.indexed.idx == Nearest256Of(rgb);
        };
        ASSERT_TRUE(expect(got.bg, bottom)) << r << "," << c;
        ASSERT_TRUE(solid ? top == bottom || !k.truecolor : expect(got.fg, top)) << r << "," << c;
      }
    }
    // A fade step: the same pixels, darker colours; every cell follows.
    for (auto& e : s.dac) e = vga::Rgb666{static_cast<std::uint8_t>(e.r / 2),
                                          static_cast<std::uint8_t>(e.g / 2),
                                          static_cast<std::uint8_t>(e.b / 2)};
    ++s.version;
    std::string step;
    screen.Draw(s, k.size, step);
    vt.Write(step);
    palette = Palette(s);
    if (k.truecolor) {
      EXPECT_EQ(RgbOf(vt.Cell(place.row, place.col).bg), mean(0, 1));
    }
    support::pattern::Fill(s);
  }
}

}  // namespace
