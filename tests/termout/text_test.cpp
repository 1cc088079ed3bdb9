// The text modes in a terminal: every cell and colour, only what changed sent again, 40 columns
// in two cells each, mode 7's attributes, a redraw on a mode change, too small a terminal.
#include <gtest/gtest.h>

#include <string>

#include "machine/cp437.h"
#include "pc/terminal/termout.h"
#include "tests/termout/helpers.h"

namespace {

using namespace termout;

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

constexpr int kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// `s` drawn whole, from the output's start, into `vt` of `size`.
void DrawFresh(Vt& vt, const vga::State& s, Size size, bool truecolor) {
  Screen screen(Caps{Graphics::kBlocks, truecolor, false});
  std::string out = Screen::Enter();
  screen.Draw(s, size, out);
  vt.Write(out);
}

// A colour mode's cell of attribute `attr` as the terminal shows it: the DAC's colours of its
// palette registers in truecolor, else the 16 colours in ANSI's order, bright in the foreground.
::testing::AssertionResult ColoursOf(const VTermScreenCell& got, const vga::State& s,
                                     std::uint8_t attr, bool truecolor) {
  const int fg = attr & 15, bg = (attr >> 4) & 7;
  if (truecolor) {
    if (!VTERM_COLOR_IS_RGB(&got.fg)) return ::testing::AssertionFailure() << "no RGB colour";
    const std::uint32_t want_fg = Rgb(s.dac[machine::kTextPaletteRegs[fg]]);
    const std::uint32_t want_bg = Rgb(s.dac[machine::kTextPaletteRegs[bg]]);
    if (RgbOf(got.fg) != want_fg || RgbOf(got.bg) != want_bg) {
      return ::testing::AssertionFailure()
             << std::hex << RgbOf(got.fg) << " on " << RgbOf(got.bg) << ", not " << want_fg
             << " on " << want_bg;
    }
  } else {
    if (!VTERM_COLOR_IS_INDEXED(&got.fg)) return ::testing::AssertionFailure() << "no index";
    const int want_fg = kAnsiOfVga[fg & 7] + (fg & 8), want_bg = kAnsiOfVga[bg];
    if (got.fg.indexed.idx != want_fg || got.bg.indexed.idx != want_bg) {
      return ::testing::AssertionFailure() << int{got.fg.indexed.idx} << " on "
                                           << int{got.bg.indexed.idx} << ", not " << want_fg
                                           << " on " << want_bg;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TermText, EveryCellAndColourInBothColourModes) {
  static vga::State s;
  FillText(s);
  for (bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "truecolor" : "16 colours");
    Vt vt(25, 80);
    DrawFresh(vt, s, Size{80, 25}, truecolor);
    for (int r = 0; r < vga::kRows; ++r) {
      for (int c = 0; c < vga::kCols; ++c) {
        const vga::Cell cell = s.text[r * vga::kCols + c];
        const VTermScreenCell got = vt.Cell(r, c);
        ASSERT_EQ(got.chars[0], cp437::ToUnicode(cell.ch)) << r << "," << c;
        ASSERT_EQ(got.attrs.blink, (cell.attr & 0x80) ? 1u : 0u) << r << "," << c;
        ASSERT_TRUE(ColoursOf(got, s, cell.attr, truecolor)) << r << "," << c;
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
    Vt vt(30, 100);
    DrawFresh(vt, s, Size{100, 30}, truecolor);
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
        for (const VTermScreenCell& got : {left, right}) {
          ASSERT_TRUE(ColoursOf(got, s, cell.attr, truecolor)) << r << "," << c;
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
    Vt vt(25, 80);
    DrawFresh(vt, s, Size{80, 25}, truecolor);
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

}  // namespace
