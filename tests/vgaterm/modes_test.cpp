// The text modes through a real headless vgaterm, set by a program through the platform (the
// BIOS mode set, SetVideoMode) and through DOS's ANSI driver (ESC[=Nh): for each, the text
// dump's columns, the shot's size, where lines wrap, and the colours and attributes shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/vgaterm.h"

namespace {

constexpr std::uint32_t kBlack = 0x000000, kGrey = 0xAAAAAA, kWhite = 0xFFFFFF;

// The 16 text colours of the colour modes as the VGA BIOS's palette shows them.
constexpr std::uint32_t kTextRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Mode 7's: black for 0 and 8, grey for 1-7, bright for 9-15.
constexpr std::uint32_t kMonoRgb[16] = {kBlack, kGrey,  kGrey,  kGrey,  kGrey,  kGrey,
                                        kGrey,  kGrey,  kBlack, kWhite, kWhite, kWhite,
                                        kWhite, kWhite, kWhite, kWhite};

// VGA colour k as SGR: ANSI numbers the eight the other way round (red and blue swapped).
std::string Sgr(int fg, int bg) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string s = "\x1b[0;";
  if (fg & 8) s += "1;";
  return s + std::to_string(30 + kAnsi[fg & 7]) + ";" + std::to_string(40 + kAnsi[bg]) + "m";
}

// What the program writes after the mode set: a line of 85 letters (wrapping once or twice),
// then on the next line 16 full blocks in the 16 colours, 8 blanks on the 8 backgrounds, and
// blanks in the attributes mode 7 underlines or reverses.
const std::string kLine = [] {
  std::string s;
  for (int i = 0; i < 85; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}();
struct Underline {
  std::string sgr;
  std::uint8_t attr;
};
const std::vector<Underline> kUnderlines = {
    {"\x1b[0;34m", 0x01}, {"\x1b[0;1;34m", 0x09}, {"\x1b[0;5;34m", 0x81},
    {"\x1b[0;32m", 0x02}, {"\x1b[0;7m", 0x70},    {"\x1b[0;34;47m", 0x71},
};
std::string Colours() {
  std::string s = "\r\n";
  for (int fg = 0; fg < 16; ++fg) s += Sgr(fg, 0) + "\xDB";
  for (int bg = 0; bg < 8; ++bg) s += Sgr(7, bg) + " ";
  for (const Underline& u : kUnderlines) s += u.sgr + " ";
  return s + "\x1b[0m";
}

// A mode, the route that set it, and what the screen must be.
struct ModeRow {
  const char* route;
  int mode;
  int cols, width, height;
  bool mono;
};

const ModeRow kRows[] = {
    {"bios", 0, 40, 360, 400, false}, {"bios", 1, 40, 360, 400, false},
    {"bios", 2, 80, 720, 400, false}, {"bios", 3, 80, 720, 400, false},
    {"bios", 7, 80, 720, 400, true},  {"ansi", 0, 40, 360, 400, false},
    {"ansi", 1, 40, 360, 400, false}, {"ansi", 2, 80, 720, 400, false},
    {"ansi", 3, 80, 720, 400, false},
};

support::HeadlessResult RunMode(const support::ScratchDir& dir, const char* route, int mode,
                                const std::vector<std::string>& what) {
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {PROG_TEXTMODES_EXE, route, std::to_string(mode)};
  h.program.insert(h.program.end(), what.begin(), what.end());
  h.script = "quiet 0.3 10\nkey esc\n";
  h.shot = "shot.png";
  h.text = "screen.txt";
  h.run.cwd = dir.path();
  return support::RunHeadless(h);
}

std::uint32_t Pixel(const support::Image& img, int row, int col, int x, int y) {
  return img.Rgb(col * 9 + x, row * 16 + y);
}

TEST(TextModes, ColumnsShotsWrapAndColours) {
  for (const ModeRow& m : kRows) {
    SCOPED_TRACE(std::string(m.route) + " mode " + std::to_string(m.mode));
    support::ScratchDir dir("vgaterm_modes");
    const auto r = RunMode(dir, m.route, m.mode, {kLine, Colours()});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // The text dump: 25 lines of the mode's columns; the letters wrap at the last column.
    const std::vector<std::string> lines = support::Lines(r.text);
    ASSERT_EQ(lines.size(), 25u);
    for (const std::string& line : lines) {
      int code_points = 0;
      for (unsigned char c : line) code_points += (c & 0xC0) != 0x80;
      EXPECT_EQ(code_points, m.cols) << line;
    }
    const int wrapped = 85 / m.cols;  // the rows the letters fill
    for (int i = 0; i <= wrapped; ++i) {
      const std::string want = kLine.substr(static_cast<std::size_t>(i * m.cols),
                                            static_cast<std::size_t>(m.cols));
      EXPECT_EQ(lines[i].substr(0, want.size()), want) << "row " << i + 1;
    }
    // The mode set blanked the screen and homed the cursor.
    EXPECT_EQ(r.text.find("before"), std::string::npos);

    // The shot: the mode's native size, its colours.
    ASSERT_EQ(r.shot.width, m.width);
    ASSERT_EQ(r.shot.height, m.height);
    const int row = wrapped + 1;
    const std::uint32_t* fg = m.mono ? kMonoRgb : kTextRgb;
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(Pixel(r.shot, row, k, 4, 8), fg[k]) << "foreground " << k;
    }
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(Pixel(r.shot, row, 16 + k, 4, 8), fg[k]) << "background " << k;
    }
    // Underline (mode 7: the last scanline in the foreground) and reverse video.
    for (std::size_t i = 0; i < kUnderlines.size(); ++i) {
      const std::uint8_t a = kUnderlines[i].attr;
      const int col = 24 + static_cast<int>(i);
      const std::uint32_t bg = fg[(a >> 4) & 7];
      const bool underlined = m.mono && (a & 0x77) == 0x01;
      EXPECT_EQ(Pixel(r.shot, row, col, 4, 8), bg) << "attribute " << +a;
      EXPECT_EQ(Pixel(r.shot, row, col, 4, 14), bg) << "attribute " << +a;
      EXPECT_EQ(Pixel(r.shot, row, col, 4, 15), underlined ? fg[a & 15] : bg)
          << "attribute " << +a;
    }
    // The rest of the screen is blank: black.
    EXPECT_EQ(Pixel(r.shot, 24, m.cols - 1, 8, 15), kBlack);
  }
}

// ESC[=7h is the ANSI driver's line wrap, not mode 7: nothing is blanked, the colours stay.
TEST(TextModes, AnsiSevenIsWrapNotMonochrome) {
  support::ScratchDir dir("vgaterm_modes");
  const auto r = RunMode(dir, "ansi", 7, {"\x1b[1;1H" + Sgr(9, 0) + "\xDB" + Sgr(1, 0) + " "});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.text.find("before the mode set"), std::string::npos);
  ASSERT_EQ(r.shot.width, 720);
  EXPECT_EQ(Pixel(r.shot, 0, 0, 4, 8), kTextRgb[9]) << "light blue, as in mode 3";
  EXPECT_EQ(Pixel(r.shot, 0, 1, 4, 15), kBlack) << "no underline";
}

}  // namespace
