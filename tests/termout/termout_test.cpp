// The terminal output's parts: what its escape sequences show (played into libvterm, or the kitty
// and sixel images decoded back), the key reader, and detection against a fake terminal on a pty.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "machine/dac.h"
#include "pc/terminal/termout.h"
#include "machine/cp437.h"
#include "tests/support/pattern.h"
#include "tests/support/pty.h"

namespace {

using namespace std::chrono_literals;
using vgaterm::term::Caps;
using vgaterm::term::Graphics;
using vgaterm::term::KeyReader;
using vgaterm::term::Screen;
using vgaterm::term::Size;

// ---- A terminal to play the output into ------------------------------------------------------

class Vt {
 public:
  Vt(int rows, int cols) : cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Vt() { vterm_free(vt_); }
  void Write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  VTermScreenCell Cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  std::string Row(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      const std::uint32_t ch = Cell(row, c).chars[0];
      s += ch && ch < 128 ? static_cast<char>(ch) : ' ';
    }
    return s;
  }

 private:
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
};

std::uint32_t Rgb(const vga::Rgb666& c) {
  return (vga::Expand6(c.r) << 16) | (vga::Expand6(c.g) << 8) | vga::Expand6(c.b);
}
std::uint32_t RgbOf(const VTermColor& c) {
  return (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

// Every character and attribute on screen, no two neighbours alike.
void FillText(vga::State& s) {
  vga::SetMode(s, vga::kTextMode);
  for (int i = 0; i < vga::kCols * vga::kRows; ++i) {
    s.text[i] = vga::Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13)};
  }
  s.row = 12;
  s.col = 40;
  ++s.version;
}

// The picture's pixel under the centre of terminal pixel (x, y) of a w x h image.
std::uint8_t Sample(const vga::State& s, int x, int y, int w, int h) {
  const int sx = (2 * x + 1) * vga::kWidth / (2 * w), sy = (2 * y + 1) * vga::kHeight / (2 * h);
  return s.pixels[sy * vga::kWidth + sx];
}

constexpr int kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

TEST(TermText, EveryCellAndColourInBothColourModes) {
  static vga::State s;
  FillText(s);
  for (bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "truecolor" : "16 colours");
    Screen screen(Caps{Graphics::kBlocks, truecolor, false});
    std::string out = Screen::Enter();
    screen.Draw(s, Size{80, 25}, out);
    Vt vt(25, 80);
    vt.Write(out);
    for (int r = 0; r < vga::kRows; ++r) {
      for (int c = 0; c < vga::kCols; ++c) {
        const vga::Cell cell = s.text[r * vga::kCols + c];
        const VTermScreenCell got = vt.Cell(r, c);
        const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
        ASSERT_EQ(got.chars[0], cp437::ToUnicode(cell.ch)) << r << "," << c;
        ASSERT_EQ(got.attrs.blink, (cell.attr & 0x80) ? 1u : 0u) << r << "," << c;
        if (truecolor) {
          ASSERT_TRUE(VTERM_COLOR_IS_RGB(&got.fg));
          ASSERT_EQ(RgbOf(got.fg), Rgb(s.dac[machine::kTextPaletteRegs[fg]])) << r << "," << c;
          ASSERT_EQ(RgbOf(got.bg), Rgb(s.dac[machine::kTextPaletteRegs[bg]])) << r << "," << c;
        } else {
          ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.fg));
          ASSERT_EQ(got.fg.indexed.idx, kAnsiOfVga[fg & 7] + (fg & 8)) << r << "," << c;
          ASSERT_EQ(got.bg.indexed.idx, kAnsiOfVga[bg]) << r << "," << c;
        }
      }
    }
  }
}

TEST(TermText, OnlyChangedCellsAreSentAgain) {
  static vga::State s;
  FillText(s);
  Screen screen(Caps{Graphics::kBlocks, true, false});
  std::string full;
  screen.Draw(s, Size{100, 30}, full);
  Vt vt(30, 100);
  vt.Write(full);

  std::string none;
  screen.Draw(s, Size{100, 30}, none);
  EXPECT_EQ(none, "") << "nothing changed";

  s.text[5 * 80 + 10] = vga::Cell{'A', 0x1E};
  s.col = 11;
  ++s.version;
  std::string one;
  screen.Draw(s, Size{100, 30}, one);
  vt.Write(one);
  EXPECT_LT(one.size(), 80u) << "one cell, its colours and the cursor";
  // The 80x25 screen is centred in 100x30: row 5 is terminal row 7, column 10 is 20.
  EXPECT_EQ(vt.Cell(7, 20).chars[0], 'A');
  EXPECT_EQ(RgbOf(vt.Cell(7, 20).fg), Rgb(s.dac[machine::kTextPaletteRegs[0xE]]));
  EXPECT_EQ(vt.Cell(7, 21).chars[0], cp437::ToUnicode(s.text[5 * 80 + 11].ch)) << "untouched";

  // A text palette change shows on the cells in that colour.
  s.dac[machine::kTextPaletteRegs[0xE]] = vga::Rgb666{1, 2, 3};
  ++s.version;
  std::string pal;
  screen.Draw(s, Size{100, 30}, pal);
  vt.Write(pal);
  EXPECT_EQ(RgbOf(vt.Cell(7, 20).fg), Rgb(vga::Rgb666{1, 2, 3}));
}

// 40 columns (modes 0 and 1): each cell takes two terminal cells, so the screen keeps the
// monitor's shape in the same 80x25 as the other modes; the second shows what the stretched
// glyph puts there (a line-drawing character's right arm, a block's right half), else a blank in
// the cell's colours. The cursor is on the first.
TEST(TermText, FortyColumnsTakeTwoTerminalCellsEach) {
  static vga::State s;
  vga::SetMode(s, 1);
  for (int i = 0; i < 40 * 25; ++i) {
    s.text[i] = vga::Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13)};
  }
  // The widened glyphs, with what their right halves show.
  struct Pair {
    std::uint8_t ch;
    char32_t left, right;
  };
  const Pair pairs[] = {
      {'A', U'A', U' '},         {0xC4, U'\u2500', U'\u2500'}, {0xDA, U'\u250C', U'\u2500'},
      {0xBF, U'\u2510', U' '},   {0xC9, U'\u2554', U'\u2550'}, {0xCD, U'\u2550', U'\u2550'},
      {0xDB, U'\u2588', U'\u2588'}, {0xDC, U'\u2584', U'\u2584'}, {0xDD, U'\u2588', U' '},
      {0xDE, U' ', U'\u2588'},   {0xB1, U'\u2592', U'\u2592'}, {0xD9, U'\u2518', U' '},
  };
  for (std::size_t i = 0; i < std::size(pairs); ++i) s.text[i] = vga::Cell{pairs[i].ch, 0x1E};
  s.row = 3;
  s.col = 39;
  ++s.version;
  for (bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "truecolor" : "16 colours");
    Screen screen(Caps{Graphics::kBlocks, truecolor, false});
    std::string out = Screen::Enter();
    screen.Draw(s, Size{100, 30}, out);
    Vt vt(30, 100);
    vt.Write(out);
    // Centred as 80x25: row 0 is terminal row 2, column 0 is terminal column 10.
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
      const int c = 10 + 2 * static_cast<int>(i);
      EXPECT_EQ(vt.Cell(2, c).chars[0] ? vt.Cell(2, c).chars[0] : U' ', pairs[i].left) << i;
      EXPECT_EQ(vt.Cell(2, c + 1).chars[0] ? vt.Cell(2, c + 1).chars[0] : U' ', pairs[i].right)
          << i;
    }
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 40; ++c) {
        const vga::Cell cell = s.At(r, c);
        const VTermScreenCell left = vt.Cell(2 + r, 10 + 2 * c), right = vt.Cell(2 + r, 11 + 2 * c);
        // Every glyph is itself on the left, but the half blocks stretched.
        if (r > 0 && cell.ch != 0xDD && cell.ch != 0xDE) {
          ASSERT_EQ(left.chars[0], cp437::ToUnicode(cell.ch)) << r << "," << c;
        }
        const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
        for (const VTermScreenCell& got : {left, right}) {
          if (truecolor) {
            ASSERT_EQ(RgbOf(got.fg), Rgb(s.dac[machine::kTextPaletteRegs[fg]])) << r << "," << c;
            ASSERT_EQ(RgbOf(got.bg), Rgb(s.dac[machine::kTextPaletteRegs[bg]])) << r << "," << c;
          } else {
            ASSERT_EQ(got.fg.indexed.idx, kAnsiOfVga[fg & 7] + (fg & 8)) << r << "," << c;
            ASSERT_EQ(got.bg.indexed.idx, kAnsiOfVga[bg]) << r << "," << c;
          }
        }
      }
    }
    EXPECT_EQ(vt.Cell(2, 90).chars[0], 0u) << "nothing right of the 80 columns";
  }
}

// Mode 7 in the terminal: the monochrome levels (through the DAC in truecolor; black, grey and
// white of the 16 colours otherwise), SGR 4 for the underlined attributes, SGR 5 for blink.
TEST(TermText, MonochromeAttributes) {
  static vga::State s;
  vga::SetMode(s, vga::kMonoMode);
  for (int i = 0; i < 256; ++i) s.text[i] = vga::Cell{'x', static_cast<std::uint8_t>(i)};
  ++s.version;
  for (bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "truecolor" : "16 colours");
    Screen screen(Caps{Graphics::kBlocks, truecolor, false});
    std::string out = Screen::Enter();
    screen.Draw(s, Size{80, 25}, out);
    Vt vt(25, 80);
    vt.Write(out);
    for (int a = 0; a < 256; ++a) {
      const VTermScreenCell got = vt.Cell(a / 80, a % 80);
      const int fg = a & 15, bg = (a >> 4) & 7;
      EXPECT_EQ(got.attrs.underline, (a & 0x77) == 0x01 ? 1u : 0u) << a;
      EXPECT_EQ(got.attrs.blink, a & 0x80 ? 1u : 0u) << a;
      if (truecolor) {
        EXPECT_EQ(RgbOf(got.fg), Rgb(s.dac[machine::kMonoPaletteRegs[fg]])) << a;
        EXPECT_EQ(RgbOf(got.bg), Rgb(s.dac[machine::kMonoPaletteRegs[bg]])) << a;
        EXPECT_EQ(RgbOf(got.fg), fg == 0 || fg == 8 ? 0u : fg < 8 ? 0xAAAAAAu : 0xFFFFFFu) << a;
      } else {
        EXPECT_EQ(got.fg.indexed.idx, fg == 0 || fg == 8 ? 0 : fg < 8 ? 7 : 15) << a;
        EXPECT_EQ(got.bg.indexed.idx, bg == 0 ? 0 : 7) << a;
      }
    }
  }
  // The colour modes never underline.
  vga::SetMode(s, vga::kTextMode);
  s.text[0] = vga::Cell{'x', 0x01};
  Screen screen(Caps{});
  std::string out;
  screen.Draw(s, Size{80, 25}, out);
  Vt vt(25, 80);
  vt.Write(out);
  EXPECT_EQ(vt.Cell(0, 0).attrs.underline, 0u);
}

// A mode set to another text mode draws the whole screen again in its shape.
TEST(TermText, ModeChangesRedrawInTheNewShape) {
  static vga::State s;
  FillText(s);
  Screen screen(Caps{Graphics::kBlocks, true, false});
  Vt vt(25, 80);
  std::string out = Screen::Enter();
  screen.Draw(s, Size{80, 25}, out);
  vt.Write(out);
  vga::SetMode(s, 0);
  s.At(0, 39) = vga::Cell{'Q', 0x07};
  out.clear();
  screen.Draw(s, Size{80, 25}, out);
  vt.Write(out);
  EXPECT_EQ(vt.Cell(0, 78).chars[0], 'Q');
  EXPECT_EQ(vt.Row(1), std::string(80, ' ')) << "the old screen is gone";
  vga::SetMode(s, vga::kTextMode);
  s.At(0, 79) = vga::Cell{'R', 0x07};
  out.clear();
  screen.Draw(s, Size{80, 25}, out);
  vt.Write(out);
  EXPECT_EQ(vt.Cell(0, 79).chars[0], 'R');
  EXPECT_EQ(vt.Cell(0, 78).chars[0] ? vt.Cell(0, 78).chars[0] : U' ', U' ');
}

TEST(TermText, TooSmallATerminalGetsOneLineUntilItGrows) {
  static vga::State s;
  FillText(s);
  Screen screen(Caps{});
  for (Size small : {Size{79, 25}, Size{80, 24}, Size{40, 10}}) {
    std::string out;
    screen.Draw(s, small, out);
    Vt vt(small.rows, small.cols);
    vt.Write(out);
    EXPECT_EQ(vt.Row(0).substr(0, 13), "vgaterm needs") << small.cols << "x" << small.rows;
    EXPECT_EQ(vt.Row(1), std::string(small.cols, ' '));
  }
  std::string out;
  screen.Draw(s, Size{80, 25}, out);
  Vt vt(25, 80);
  vt.Write(out);
  EXPECT_EQ(vt.Cell(24, 79).chars[0], cp437::ToUnicode(s.text[24 * 80 + 79].ch));
}

// ---- Scaling --------------------------------------------------------------------------------

using vgaterm::term::Nearest256;
using vgaterm::term::Sampling;
using vgaterm::term::ScalePicture;

// The mean of the source pixels under pixel (x, y) of a w x h image, each weighted by the area of
// it that pixel covers: the definition, pixel by pixel in whole numbers (a source pixel w by h
// units, an image pixel sw by sh), rounded half up.
std::uint32_t AreaMean(const std::uint8_t* pixels, int sw, int sh, const std::uint32_t* palette,
                       int w, int h, int x, int y) {
  auto overlap = [](long a0, long a1, long b0, long b1) {
    return std::max(0L, std::min(a1, b1) - std::max(a0, b0));
  };
  long sum[3] = {}, total = 0;
  // Only the source pixels near it, with a pixel to spare on each side: the rest cover nothing.
  for (int v = std::max(0, y * sh / h - 1); v <= std::min(sh - 1, (y + 1) * sh / h + 1); ++v) {
    const long wy = overlap(long{v} * h, long{v + 1} * h, long{y} * sh, long{y + 1} * sh);
    for (int u = std::max(0, x * sw / w - 1); u <= std::min(sw - 1, (x + 1) * sw / w + 1); ++u) {
      const long wx = overlap(long{u} * w, long{u + 1} * w, long{x} * sw, long{x + 1} * sw);
      const std::uint32_t c = palette[pixels[v * sw + u]];
      for (int k = 0; k < 3; ++k) sum[k] += wx * wy * ((c >> (16 - 8 * k)) & 0xFF);
      total += wx * wy;
    }
  }
  std::uint32_t mean = 0;
  for (int k = 0; k < 3; ++k) {
    mean = mean << 8 | static_cast<std::uint32_t>((sum[k] + total / 2) / total);
  }
  return mean;
}

// The adapter's picture through its DAC, for AreaMean.
std::vector<std::uint32_t> Palette(const vga::State& s) {
  std::vector<std::uint32_t> p(256);
  for (int i = 0; i < 256; ++i) p[i] = Rgb(s.dac[i]);
  return p;
}

std::uint32_t Nearest256Of(std::uint32_t rgb) {
  return static_cast<std::uint32_t>(Nearest256(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
}

TEST(TermScale, SmallPicturesAveragedByArea) {
  struct Case {
    const char* what;
    int sw, sh;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
    int w, h;
    std::vector<std::uint32_t> area, nearest;
  };
  const std::uint32_t kBlack = 0, kWhite = 0xFFFFFF;
  const Case cases[] = {
      {"a 2x2 checker of two colours is their mean", 2, 2, {0, 1, 1, 0},
       {0x102030, 0x305070}, 1, 1, {0x203850}, {0x102030}},
      {"a one-pixel line nearest sampling misses still shows, a quarter strong", 4, 4,
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {kBlack, kWhite}, 1, 1, {0x404040},
       {kBlack}},
      {"a one-pixel row likewise", 4, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
       {kBlack, kWhite}, 1, 1, {0x404040}, {kBlack}},
      // Each output pixel covers one and a half: the middle pixel is half in each.
      {"edges covered by half, across", 3, 1, {0, 1, 2}, {kBlack, 0x5A5A5A, 0xB4B4B4}, 2, 1,
       {0x1E1E1E, 0x969696}, {kBlack, 0xB4B4B4}},
      {"edges covered by half, down", 1, 3, {0, 1, 2}, {kBlack, 0x5A5A5A, 0xB4B4B4}, 1, 2,
       {0x1E1E1E, 0x969696}, {kBlack, 0xB4B4B4}},
      // A quarter of the centre pixel in each of the four, out of 2.25 pixels: 255 / 9.
      {"a centre pixel shared by four", 3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, {kBlack, kWhite}, 2,
       2, {0x1C1C1C, 0x1C1C1C, 0x1C1C1C, 0x1C1C1C}, {kBlack, kBlack, kBlack, kBlack}},
      {"larger: the middle pixel straddles the edge", 2, 1, {0, 1}, {kBlack, 0x646464}, 3, 1,
       {kBlack, 0x323232, 0x646464}, {kBlack, 0x646464, 0x646464}},
      {"a mean is rounded, not cut: half a step is a step", 2, 1, {0, 1}, {kBlack, 0x010203}, 1,
       1, {0x010102}, {0x010203}},
      {"the same size: every pixel as it is", 2, 2, {0, 1, 2, 3},
       {0x010203, 0x405060, 0x708090, 0xA0B0C0}, 2, 2,
       {0x010203, 0x405060, 0x708090, 0xA0B0C0}, {0x010203, 0x405060, 0x708090, 0xA0B0C0}},
  };
  for (const Case& c : cases) {
    std::uint32_t palette[256] = {};
    std::copy(c.palette.begin(), c.palette.end(), palette);
    std::vector<std::uint32_t> got;
    ScalePicture(c.pixels.data(), c.sw, c.sh, palette, c.w, c.h, Sampling::kArea, got);
    EXPECT_EQ(got, c.area) << c.what;
    ScalePicture(c.pixels.data(), c.sw, c.sh, palette, c.w, c.h, Sampling::kNearest, got);
    EXPECT_EQ(got, c.nearest) << c.what << ", nearest";
  }
}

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

TEST(TermColours, Nearest256) {
  struct Case {
    std::uint8_t r, g, b;
    int want;
  };
  for (const Case& c : {Case{0, 0, 0, 16}, Case{255, 255, 255, 231}, Case{255, 0, 0, 196},
                        Case{0, 255, 0, 46}, Case{0, 0, 255, 21}, Case{95, 135, 175, 67},
                        Case{128, 128, 128, 244}, Case{8, 8, 8, 232}, Case{238, 238, 238, 255},
                        Case{100, 0, 0, 52}}) {
    EXPECT_EQ(vgaterm::term::Nearest256(c.r, c.g, c.b), c.want) << +c.r << "," << +c.g << ","
                                                                << +c.b;
  }
}

// ---- Kitty and sixel, decoded back ------------------------------------------------------------

std::vector<std::uint8_t> Base64Decode(const std::string& in) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : in) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else continue;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST(TermKitty, ThePictureTravelsWholeThroughTheDac) {
  static vga::State s;
  support::pattern::Fill(s);
  Screen screen(Caps{Graphics::kKitty, true, false});
  std::string out;
  screen.Draw(s, Size{100, 30, 1000, 600}, out);
  std::string control, payload;
  for (std::size_t pos = 0; (pos = out.find("\x1b_G", pos)) != std::string::npos;) {
    const std::size_t end = out.find("\x1b\\", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string body = out.substr(pos + 3, end - pos - 3);
    const std::size_t semi = body.find(';');
    if (control.empty()) control = body.substr(0, semi);
    payload += body.substr(semi + 1);
    pos = end;
  }
  for (const char* key : {"a=T", "f=24", "s=320", "v=200", "o=z", "i=1"}) {
    EXPECT_NE(control.find(key), std::string::npos) << key << " in " << control;
  }
  // 10x20-pixel cells: the largest 4:3 in 100x30 cells is 800x600 pixels, 80x30 cells.
  EXPECT_NE(control.find("c=80,r=30"), std::string::npos) << control;
  const std::vector<std::uint8_t> z = Base64Decode(payload);
  std::vector<std::uint8_t> rgb(320 * 200 * 3);
  uLongf len = rgb.size();
  ASSERT_EQ(uncompress(rgb.data(), &len, z.data(), z.size()), Z_OK);
  ASSERT_EQ(len, rgb.size());
  for (int i = 0; i < 320 * 200; ++i) {
    const std::uint32_t want = Rgb(s.dac[s.pixels[i]]);
    const std::uint32_t got = (rgb[i * 3] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
    ASSERT_EQ(got, want) << "pixel " << i;
  }
  std::string again;
  screen.Draw(s, Size{100, 30, 1000, 600}, again);
  EXPECT_EQ(again, "") << "unchanged picture sent again";
}

// A sixel image's pixels as colour registers, and the registers' colours in percent.
struct Sixel {
  int width = 0, height = 0;
  std::vector<int> pixels;
  int reg[256][3] = {};
};

Sixel DecodeSixel(const std::string& out) {
  Sixel img;
  const std::size_t q = out.find('q', out.find("\x1bP"));
  std::size_t i = q + 1;
  auto number = [&] {
    int v = 0;
    while (i < out.size() && out[i] >= '0' && out[i] <= '9') v = v * 10 + (out[i++] - '0');
    return v;
  };
  int x = 0, band = 0, colour = 0;
  while (i < out.size() && out[i] != '\x1b') {
    const char c = out[i++];
    if (c == '"') {
      number(), ++i, number(), ++i;
      img.width = number();
      ++i;
      img.height = number();
      img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, -1);
    } else if (c == '#') {
      colour = number();
      if (i < out.size() && out[i] == ';') {
        ++i, number(), ++i;
        for (int k = 0; k < 3; ++k) {
          img.reg[colour][k] = number();
          if (k < 2) ++i;
        }
      }
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      band += 6;
    } else {
      int run = 1;
      char ch = c;
      if (c == '!') {
        run = number();
        ch = out[i++];
      }
      for (int k = 0; k < run; ++k, ++x) {
        for (int b = 0; b < 6; ++b) {
          if (((ch - 63) >> b) & 1 && band + b < img.height && x < img.width)
            img.pixels[(band + b) * img.width + x] = colour;
        }
      }
    }
  }
  return img;
}

TEST(TermSixel, EveryPixelScaledToTheMonitorsShape) {
  static vga::State s;
  support::pattern::Fill(s);
  Screen screen(Caps{Graphics::kSixel, true, false});
  std::string out;
  screen.Draw(s, Size{80, 25, 640, 400}, out);
  const Sixel img = DecodeSixel(out);
  // 8x16 cells, a row kept free at the bottom: 24 rows of 16 are 384 pixels high, 512 wide.
  ASSERT_EQ(img.width, 512);
  ASSERT_EQ(img.height, 384);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t want = Sample(s, x, y, img.width, img.height);
      ASSERT_EQ(img.pixels[y * img.width + x], want) << x << "," << y;
    }
  }
  for (int i = 0; i < 256; ++i) {
    EXPECT_NEAR(img.reg[i][0], s.dac[i].r * 100.0 / 63, 0.51) << i;
    EXPECT_NEAR(img.reg[i][2], s.dac[i].b * 100.0 / 63, 0.51) << i;
  }
}

// In a terminal of small cells the sixel picture is smaller than the adapter's: each of its pixels
// the mean of the picture's under it, in the register of the mean's 256-colour entry, the
// registers holding those entries' colours.
TEST(TermSixel, SmallerThanThePictureEachPixelIsTheMeanIn256Colours) {
  static vga::State s;
  support::pattern::Fill(s);
  Screen screen(Caps{Graphics::kSixel, true, false});
  std::string out;
  screen.Draw(s, Size{80, 25, 320, 200}, out);
  const Sixel img = DecodeSixel(out);
  // 4x8 cells, a row kept free: 24 rows of 8 are 192 pixels high, 256 wide.
  ASSERT_EQ(img.width, 256);
  ASSERT_EQ(img.height, 192);
  const std::vector<std::uint32_t> palette = Palette(s);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const std::uint32_t mean = AreaMean(s.pixels.data(), vga::kWidth, vga::kHeight,
                                          palette.data(), img.width, img.height, x, y);
      ASSERT_EQ(img.pixels[y * img.width + x], static_cast<int>(Nearest256Of(mean)))
          << x << "," << y;
    }
  }
  std::vector<bool> used(256);
  for (int p : img.pixels) used[p] = true;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    const std::uint32_t rgb = vgaterm::term::Rgb256(i);
    EXPECT_NEAR(img.reg[i][0], (rgb >> 16) * 100.0 / 255, 0.51) << i;
    EXPECT_NEAR(img.reg[i][1], ((rgb >> 8) & 0xFF) * 100.0 / 255, 0.51) << i;
    EXPECT_NEAR(img.reg[i][2], (rgb & 0xFF) * 100.0 / 255, 0.51) << i;
  }
}

// ---- Keys ------------------------------------------------------------------------------------

std::string Keys(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(TermKeys, SequencesBecomeTheDosKeyStream) {
  struct Case {
    const char* what;
    std::string in, want;
  };
  const Case cases[] = {
      {"up", "\x1b[A", Keys({0, 72})},
      {"up, application mode", "\x1bOA", Keys({0, 72})},
      {"ctrl-up", "\x1b[1;5A", Keys({0, 141})},
      {"alt-left", "\x1b[1;3D", Keys({0, 155})},
      {"home / end", "\x1b[H\x1b[F\x1b[1~\x1b[4~", Keys({0, 71, 0, 79, 0, 71, 0, 79})},
      {"pgup / pgdn", "\x1b[5~\x1b[6~", Keys({0, 73, 0, 81})},
      {"ins / del", "\x1b[2~\x1b[3~", Keys({0, 82, 0, 83})},
      {"f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", Keys({0, 59, 0, 60, 0, 61, 0, 62})},
      {"f5, f10, f12", "\x1b[15~\x1b[21~\x1b[24~", Keys({0, 63, 0, 68, 0, 134})},
      {"shift-f1", "\x1b[1;2P", Keys({0, 84})},
      {"linux console f1", "\x1b[[A", Keys({0, 59})},
      {"alt as esc prefix", "\x1bx\x1b" "5", Keys({0, 45, 0, 124})},
      {"ctrl-c is ctrl-break", "\x03", Keys({3})},
      {"enter, backspace, tab", "\r\x7f\t", Keys({13, 8, 9})},
      {"shift-tab", "\x1b[Z", Keys({0, 15})},
      {"utf-8 to cp437", "\xc3\xa9\xc2\xbd", Keys({130, 171})},
      {"text", "dir", "dir"},
      {"answers dropped", "\x1b[?62;4;22c" "a\x1b_Gi=31;OK\x1b\\" "b\x1b[?2026;2$y\x1b[>1;2c",
       "ab"},
  };
  for (const Case& c : cases) {
    KeyReader reader;
    const auto t = vgaterm::term::Clock::now();
    std::string got = reader.Feed(c.in, t);
    got += reader.Poll(t + 1s);
    EXPECT_EQ(got, c.want) << c.what;
    // Byte by byte, as a slow line delivers it, the same keys.
    KeyReader slow;
    std::string split;
    for (char ch : c.in) split += slow.Feed(std::string(1, ch), t);
    split += slow.Poll(t + 1s);
    EXPECT_EQ(split, c.want) << c.what << ", a byte at a time";
  }
}

TEST(TermKeys, EscAloneOnlyOnceNothingFollows) {
  const auto t0 = vgaterm::term::Clock::now();
  KeyReader reader(50ms);
  EXPECT_EQ(reader.Feed("\x1b", t0), "");
  ASSERT_TRUE(reader.deadline().has_value());
  EXPECT_EQ(*reader.deadline(), t0 + 50ms);
  EXPECT_EQ(reader.Poll(t0 + 20ms), "") << "too soon";
  EXPECT_EQ(reader.Feed("[B", t0 + 30ms), Keys({0, 80})) << "the rest of a sequence";
  EXPECT_FALSE(reader.deadline().has_value());
  EXPECT_EQ(reader.Feed("\x1b", t0 + 100ms), "");
  EXPECT_EQ(reader.Poll(t0 + 151ms), "\x1b") << "Esc";
  EXPECT_EQ(reader.Feed("\x1b\x1b", t0 + 200ms), "\x1b");
  EXPECT_EQ(reader.Poll(t0 + 251ms), "\x1b") << "Esc Esc";
}

// What a terminal sends unasked (answers to some earlier program's queries, a mouse left
// reporting) never types, whether it comes whole, a byte at a time, or cut in two with the Esc
// timeout passing between the parts; the keys around it still arrive. The one cut that cannot
// be told from Esc and then typing is right after a sequence's first byte: not tried.
TEST(TermKeys, WhatTheTerminalSaysUnaskedNeverTypes) {
  struct Case {
    const char* what;
    std::string report;
  };
  const Case cases[] = {
      {"OSC to BEL", "\x1b]11;rgb:ffff/ffff/ffff\a"},
      {"OSC to ST", "\x1b]10;rgb:0000/1111/2222\x1b\\"},
      {"OSC 52 clipboard", "\x1b]52;c;MTIzNDU=\a"},
      {"DCS", "\x1bP1$r0;1m\x1b\\"},
      {"DCS version", "\x1bP>|xterm(380)\x1b\\"},
      {"APC", "\x1b_Gi=31;OK\x1b\\"},
      {"PM", "\x1b^12345\x1b\\"},
      {"SOS", "\x1bX678\x1b\\"},
      {"C1 OSC in UTF-8", "\xc2\x9d" "4;1;rgb:12/34/56" "\xc2\x9c"},
      {"C1 CSI in UTF-8", "\xc2\x9b" "?62;4c"},
      {"X10 mouse press", "\x1b[M !!"},
      {"X10 mouse at digits", "\x1b[M#15"},
      {"SGR mouse", "\x1b[<0;12;5M\x1b[<0;12;5m"},
      {"urxvt mouse", "\x1b[32;12;5M"},
      {"cursor report", "\x1b[12;40R"},
      {"cursor report at home", "\x1b[1;1R"},
      {"cursor report at row 1, column 17", "\x1b[1;17R"},
      {"DA1", "\x1b[?62;4;22c"},
      {"DA2", "\x1b[>41;351;0c"},
      {"mode report", "\x1b[?2026;2$y\x1b[4;2$y"},
      {"window reports", "\x1b[8;25;80t\x1b[4;400;640t"},
      {"focus in and out", "\x1b[I\x1b[O"},
      {"a long answer", "\x1b[38;2;255;255;255;48;2;0;0;0m"},
  };
  const auto t = vgaterm::term::Clock::now();
  for (const Case& c : cases) {
    const std::string in = "1" + c.report + "2";
    {
      KeyReader reader;
      std::string got = reader.Feed(in, t);
      got += reader.Poll(t + 1s);
      EXPECT_EQ(got, "12") << c.what;
      KeyReader slow;
      std::string split;
      for (char ch : in) split += slow.Feed(std::string(1, ch), t);
      split += slow.Poll(t + 1s);
      EXPECT_EQ(split, "12") << c.what << ", a byte at a time";
    }
    for (std::size_t cut = 1; cut < in.size(); ++cut) {
      if (cut == 2 || in[cut - 1] == '\x1b') continue;  // right after a sequence's first byte
      KeyReader late;
      std::string got = late.Feed(in.substr(0, cut), t);
      got += late.Poll(t + 1s);
      got += late.Feed(in.substr(cut), t + 2s);
      got += late.Poll(t + 3s);
      EXPECT_EQ(got, "12") << c.what << ", the rest " << in.size() - cut << " bytes late";
    }
  }
}

// A string or CSI sequence broken off by a key: what came of it is dropped, the key arrives.
// And what only looks like an answer is a key: a modified F3, a paste between its marks.
TEST(TermKeys, KeysBreakAnswersOffAndLookalikesStayKeys) {
  struct Case {
    const char* what;
    std::string in, want;
  };
  const Case cases[] = {
      {"Enter ends a string", "\x1bPabc\r", Keys({13})},
      {"Backspace ends a string", "\x1b]abc\x7f", Keys({8})},
      {"a cursor key ends a string", "\x1b]abc\x1b[A", Keys({0, 72})},
      {"a cursor key ends a CSI sequence", "\x1b[12;\x1b[B", Keys({0, 80})},
      {"Tab ends a CSI sequence", "\x1b[?62\t", Keys({9})},
      {"Shift+F3 (CSI 1;2R) is a key", "\x1b[1;2R", Keys({0, 86})},
      {"a paste types", "\x1b[200~12\x1b[201~", "12"},
  };
  const auto t = vgaterm::term::Clock::now();
  for (const Case& c : cases) {
    KeyReader reader;
    std::string got = reader.Feed(c.in, t);
    got += reader.Poll(t + 1s);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// An unfinished answer waits for its end without a deadline: the loop is not woken for it.
TEST(TermKeys, UnfinishedAnswersWaitWithoutATimeout) {
  const auto t = vgaterm::term::Clock::now();
  for (const char* start : {"\x1b]11;rgb:", "\x1b[?62;", "\x1bP1$r", "\x1b]2;title\x1b"}) {
    KeyReader reader;
    EXPECT_EQ(reader.Feed(start, t), "") << start;
    EXPECT_FALSE(reader.deadline().has_value()) << start;
    EXPECT_EQ(reader.Poll(t + 10s), "") << start;
  }
}

// Random streams of keys, answers and noise: however the terminal's bytes are split between
// reads, the same keys come out, and answers never leak into them as typed text.
TEST(TermKeys, SplitsNeverChangeTheKeys) {
  const std::string pieces[] = {
      "\x1b[A", "\x1bOB", "\x1b[1;5C", "\x1b[5~", "\x1b[24~", "\x1bOP", "\x1b[[B", "\x1bx",
      "a", "Z", "5", "\r", "\x7f", "\x03", "\xc3\xa9", "\x1b[Z", "\x1b[?62;4;22c",
      "\x1b_Gi=31;OK\x1b\\", "\x1b[?2026;2$y", "\x1b[>41;351;0c", "\x1b[99~", "\x1b[1;2",
      "\x1b]11;rgb:ffff/0000/ffff\a", "\x1bP1$r0;1m\x1b\\", "\x1b[M#15", "\x1b[<0;12;5M",
      "\x1b[32;12;5M", "\x1b[12;40R", "\x1b[4;2$y",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string in;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) in += pieces[rng() % std::size(pieces)];
    const auto t = vgaterm::term::Clock::now();
    KeyReader whole;
    std::string want = whole.Feed(in, t);
    want += whole.Poll(t + 1s);
    KeyReader split;
    std::string got;
    for (std::size_t pos = 0; pos < in.size();) {
      const std::size_t len = std::min<std::size_t>(1 + rng() % 5, in.size() - pos);
      got += split.Feed(in.substr(pos, len), t);
      pos += len;
    }
    got += split.Poll(t + 1s);
    ASSERT_EQ(got, want) << testing::PrintToString(in);
    for (const char* leak : {"62;4", "Gi=31", "2026", "41;351", "rgb", "$r", "#15", "12;5",
                             "12;40", "4;2"}) {
      ASSERT_EQ(got.find(leak), std::string::npos) << testing::PrintToString(in);
    }
  }
}

// ---- Detection against a fake terminal ------------------------------------------------------

struct FakeReply {
  const char* what;
  std::string reply;  // sent once the queries have come
  std::chrono::milliseconds delay;
  std::string rest;  // sent 20 ms after the reply
  Graphics want;
  bool want_sync;
};

TEST(TermDetect, AFakeTerminalsAnswersPickTheGraphics) {
  const FakeReply cases[] = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", 0ms, "", Graphics::kKitty, false},
      {"sixel", "\x1b[?63;1;2;4;6;9;15;22c", 0ms, "", Graphics::kSixel, false},
      {"sixel and sync", "\x1b[?2026;2$y\x1b[?62;4c", 0ms, "", Graphics::kSixel, true},
      {"plain vt100", "\x1b[?1;2c", 0ms, "", Graphics::kBlocks, false},
      {"sync permanently reset", "\x1b[?2026;4$y\x1b[?1;2c", 0ms, "", Graphics::kBlocks, false},
      {"silent", "", 0ms, "", Graphics::kBlocks, false},
      {"kitty answer too late", "\x1b_Gi=31;OK\x1b\\\x1b[?62c", 600ms, "", Graphics::kBlocks,
       false},
      {"answer in two reads", "\x1b_Gi=31;", 0ms, "OK\x1b\\\x1b[?62;4c", Graphics::kKitty, false},
  };
  constexpr auto kTimeout = 200ms;
  for (const FakeReply& c : cases) {
    SCOPED_TRACE(c.what);
    support::Pty pty;
    pty.MakeRaw();
    const int master = pty.master(), slave = pty.slave();
    std::string asked;
    std::thread fake([&] {
      const std::string queries = vgaterm::term::kQueries;
      char buf[256];
      while (asked.size() < queries.size()) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        asked.append(buf, static_cast<std::size_t>(n));
      }
      std::this_thread::sleep_for(c.delay);
      if (!c.reply.empty()) {
        EXPECT_GT(write(master, c.reply.data(), c.reply.size()), 0);
      }
      if (!c.rest.empty()) {
        std::this_thread::sleep_for(20ms);
        EXPECT_GT(write(master, c.rest.data(), c.rest.size()), 0);
      }
    });
    std::string read;
    const auto t0 = std::chrono::steady_clock::now();
    const Caps caps = vgaterm::term::Detect(slave, slave, kTimeout, read);
    const auto took = std::chrono::steady_clock::now() - t0;
    fake.join();
    EXPECT_EQ(asked, vgaterm::term::kQueries);
    EXPECT_EQ(caps.graphics, c.want);
    EXPECT_EQ(caps.sync, c.want_sync);
    // The bound holds whatever the terminal does; an answer ends the wait at once.
    EXPECT_LT(took, kTimeout + 100ms);
    if (!c.reply.empty() && c.delay < kTimeout) {
      EXPECT_LT(took, kTimeout);
    }
    if (c.reply.empty() || c.delay >= kTimeout) {
      EXPECT_GE(took, kTimeout - 5ms);
    }
  }
}

TEST(TermDetect, GraphicsNames) {
  Graphics g;
  for (Graphics want : {Graphics::kKitty, Graphics::kSixel, Graphics::kBlocks}) {
    ASSERT_TRUE(vgaterm::term::ParseGraphics(vgaterm::term::GraphicsName(want), g));
    EXPECT_EQ(g, want);
  }
  EXPECT_FALSE(vgaterm::term::ParseGraphics("Kitty", g));
  EXPECT_FALSE(vgaterm::term::ParseGraphics("", g));
}

}  // namespace
