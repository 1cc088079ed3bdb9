// The text modes in a terminal: every cell and colour, only what changed sent again, 40 columns
// in two cells each, mode 7's attributes, a redraw on a mode change, too small a terminal, and
// fewer rows than 25: the window of them that holds the cursor.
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
  for (Size small : {Size{79, 25}, Size{79, 24}, Size{80, 1}, Size{40, 10}}) {
    std::string out;
    screen.Draw(s, small, out);
    Vt vt(small.rows, small.cols);
    vt.Write(out);
    const std::string note = "vgaterm needs at least 80x2 cells (this is " +
                             std::to_string(small.cols) + "x" + std::to_string(small.rows) + ")";
    EXPECT_EQ(vt.Row(0), (note + std::string(80, ' ')).substr(0, small.cols));
    if (small.rows > 1) {
      EXPECT_EQ(vt.Row(1), std::string(small.cols, ' '));
    }
  }
  std::string out;
  screen.Draw(s, Size{80, 25}, out);
  Vt vt(25, 80);
  vt.Write(out);
  EXPECT_EQ(vt.Cell(24, 79).chars[0], cp437::ToUnicode(s.text[24 * 80 + 79].ch));
}

// The first of the 25 rows a terminal of fewer rows shows: the cursor's row at the bottom,
// unless the cursor is among the top ones.
TEST(TermText, RowWindowEndsAtTheCursorsRow) {
  struct Case {
    int rows, cursor_row, first;
  };
  const Case cases[] = {
      {25, 0, 0},  {25, 24, 0}, {60, 24, 0},                             // all fit
      {24, 0, 0},  {24, 23, 0}, {24, 24, 1},                             // 80x24
      {20, 0, 0},  {20, 19, 0}, {20, 20, 1}, {20, 22, 3}, {20, 24, 5},   // the window follows
      {10, 9, 0},  {10, 10, 1}, {10, 24, 15},
      {2, 0, 0},   {2, 1, 0},   {2, 2, 1},   {2, 24, 23},                // the fewest drawn
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vgaterm::term::FirstShownRow(c.rows, c.cursor_row), c.first)
        << c.rows << " rows, cursor on row " << c.cursor_row;
  }
}

// In fewer than 25 rows: the window's rows, each cell as the adapter has it (character, colours,
// blink), but the last column of its top row (rows hidden above) and of its bottom row (rows
// hidden below), which hold ▲ and ▼ in black on grey; the terminal's cursor on the VGA's.
// The cursor moves and the window with it, drawn over what was there, in the colour modes and
// mode 7: the terminal shows the new window as a fresh draw would.
TEST(TermText, FewerRowsShowTheCursorsRowAndTheRowsAboveMarked) {
  static vga::State s;
  for (int mode : {vga::kTextMode, vga::kMonoMode}) {
    FillText(s);
    if (mode == vga::kMonoMode) {
      const auto text = s.text;
      vga::SetMode(s, mode);
      s.text = text;
    }
    const auto& regs = machine::TextPaletteRegs(mode);
    for (bool truecolor : {false, true}) {
      for (Size size : {Size{80, 24}, Size{100, 20}, Size{80, 2}}) {
        SCOPED_TRACE(std::to_string(mode) + (truecolor ? " truecolor " : " 16 colours ") +
                     std::to_string(size.cols) + "x" + std::to_string(size.rows));
        Screen screen(Caps{Graphics::kBlocks, truecolor, false});
        Vt vt(size.rows, size.cols);
        vt.Write(Screen::Enter());
        const int left = (size.cols - 80) / 2;
        // Down to the bottom, up to the top, into the middle.
        for (int cursor_row : {24, 0, 21, 12, 24}) {
          SCOPED_TRACE("cursor on row " + std::to_string(cursor_row));
          s.row = cursor_row;
          s.col = 7;
          ++s.version;
          std::string out;
          screen.Draw(s, size, out);
          vt.Write(out);
          const int first = vgaterm::term::FirstShownRow(size.rows, cursor_row);
          for (int row = 0; row < size.rows; ++row) {
            for (int c = 0; c < 80; ++c) {
              const VTermScreenCell got = vt.Cell(row, left + c);
              const bool above = row == 0 && first > 0;
              const bool below = row == size.rows - 1 && first + row < 24;
              if (c == 79 && (above || below)) {
                ASSERT_EQ(got.chars[0], above ? U'\u25B2' : U'\u25BC') << row;
                ASSERT_EQ(got.attrs.blink, 0u);
                if (truecolor) {
                  ASSERT_EQ(RgbOf(got.fg), 0x000000u);
                  ASSERT_EQ(RgbOf(got.bg), 0xAAAAAAu);
                } else {
                  ASSERT_EQ(got.fg.indexed.idx, 0);
                  ASSERT_EQ(got.bg.indexed.idx, 7);
                }
                continue;
              }
              const vga::Cell cell = s.At(first + row, c);
              ASSERT_EQ(got.chars[0], cp437::ToUnicode(cell.ch)) << row << "," << c;
              ASSERT_EQ(got.attrs.blink, (cell.attr & 0x80) ? 1u : 0u) << row << "," << c;
              if (truecolor) {
                ASSERT_EQ(RgbOf(got.fg), Rgb(s.dac[regs[cell.attr & 15]])) << row << "," << c;
                ASSERT_EQ(RgbOf(got.bg), Rgb(s.dac[regs[(cell.attr >> 4) & 7]]))
                    << row << "," << c;
              }
            }
          }
          EXPECT_EQ(vt.Cursor().row, cursor_row - first);
          EXPECT_EQ(vt.Cursor().col, left + 7);
        }
        // The cursor along its row, the window where it was: only the cursor moves.
        s.col = 30;
        ++s.version;
        std::string out;
        screen.Draw(s, size, out);
        EXPECT_EQ(out, "\x1b[" + std::to_string(size.rows) + ";" + std::to_string(left + 31) +
                           "H");
      }
    }
  }
}

// 40 columns in 24 rows: the mark takes the terminal's last column, the right half of the last
// cell, whose left half stays.
TEST(TermText, FortyColumnsInFewerRowsMarkTheLastTerminalColumn) {
  static vga::State s;
  vga::SetMode(s, 1);
  for (int r = 0; r < 25; ++r) s.At(r, 39) = vga::Cell{static_cast<std::uint8_t>('A' + r), 0x1E};
  s.row = 24;
  s.col = 39;
  ++s.version;
  Screen screen(Caps{Graphics::kBlocks, true, false});
  std::string out = Screen::Enter();
  screen.Draw(s, Size{80, 24}, out);
  Vt vt(24, 80);
  vt.Write(out);
  EXPECT_EQ(vt.Cell(0, 78).chars[0], U'B') << "rows 1 to 24 shown";
  EXPECT_EQ(vt.Cell(0, 79).chars[0], U'\u25B2');
  EXPECT_EQ(vt.Cell(1, 79).chars[0] ? vt.Cell(1, 79).chars[0] : U' ', U' ');
  EXPECT_EQ(vt.Cell(23, 78).chars[0], U'Y');
  EXPECT_EQ(vt.Cursor().row, 23);
  EXPECT_EQ(vt.Cursor().col, 78);
}

}  // namespace
