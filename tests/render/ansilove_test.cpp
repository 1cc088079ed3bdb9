// The text renderer against an independent one: the same ANSI art drawn by the console driver and
// renderer here, and by ansilove in its 9-pixel mode, must give the same pixels.
//
// ansilove's palette is the standard VGA text palette (brown included), so colours are compared
// exactly. ansilove draws only the rows the art reaches, and cells it never wrote as black, which
// is what a blank cell here shows too.
//
// The fonts are not the same everywhere. vgaterm draws with the VGA's 9x16 ROM font, ansilove
// with its built-in 8x16 IBM font and the ninth-column rule; the ROM font has the VGA's 9-dot
// shapes of 'M', 'T', 'V'..'Z', 'm', 'v'..'x' and others, and 47 glyphs differ in all (found by
// rendering every glyph with ansilove and comparing bit by bit, which the second test does
// again). The art below uses none of them, so every cell must match pixel for pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "pc/adapter/console.h"
#include "pc/adapter/render.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

namespace {


// The glyphs the two fonts draw differently.
const std::string kFontsDiffer =
    "\x1d"
    "0MTVWXYZ`fmvwx|~"
    "\x80\x87\x8f\x90\x91\x9b\x9d\x9e\x9f\xa6\xa7\xab\xac\xe0\xe2\xe4\xe5\xe6\xe7\xe8\xea\xed"
    "\xee\xf1\xf5\xf6\xfa\xfc\xfd\xfe";

// vgaterm's font: the ROM font (the tests run where fonts-pc is installed).
std::unique_ptr<vga::Font> TextFont() {
  auto font = std::make_unique<vga::Font>();
  std::string error, note;
  machine::TextFontSource source{};
  EXPECT_TRUE(machine::LoadTextFont({}, *font, error, note, &source)) << error;
  EXPECT_EQ(source, machine::TextFontSource::kRom) << note;
  return font;
}

// Runs ansilove in its 9-pixel mode on `art`; its picture.
bool Ansilove(const support::ScratchDir& dir, const std::string& bytes, support::Image& out) {
  const std::string art = dir / "art.ans", png = dir / "art.png";
  support::WriteFile(art, bytes);
  const support::Result run =
      support::Run({.argv = {ANSILOVE_EXE, "-q", "-b", "9", "-o", png, art}, .quiet = true});
  EXPECT_EQ(run.exit_code, 0) << ANSILOVE_EXE << " on " << art;
  return run.exit_code == 0 && support::ReadPng(png, out);
}

bool FontsAgree(int ch) { return kFontsDiffer.find(static_cast<char>(ch)) == std::string::npos; }

std::string MakeArt() {
  std::string a;
  // Every foreground on every background, wrapping past column 80 without a line end.
  const char glyphs[] = "A#\xdb\xb1\xc4\xc5\xdf\xdcg&\xb2\xcd\xba\xc9";
  int k = 0;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      a += "\x1b[0;";
      if (fg >= 8) a += "1;";
      a += std::to_string(30 + fg % 8) + ";" + std::to_string(40 + bg) + "m";
      a += glyphs[k++ % (sizeof glyphs - 1)];
    }
  a += "\x1b[0m\r\n";
  // The printable CP437 set, where the fonts agree.
  a += "\x1b[1;36;44m";
  for (int ch = 0x20; ch < 0x100; ++ch)
    if (FontsAgree(ch)) a += static_cast<char>(ch);
  a += "\x1b[0m\r\n";
  // A box of line-drawing characters, whose joins depend on the ninth column.
  a += "\x1b[33;41m\xda\xc4\xc4\xc2\xc4\xc4\xbf\x1b[1;32;40m \xc9\xcd\xcb\xcd\xbb\x1b[0m\r\n";
  a += "\x1b[33;41m\xb3  \xb3  \xb3\x1b[1;32;40m \xba \xba \xba\x1b[0m\r\n";
  a += "\x1b[33;41m\xc0\xc4\xc4\xc1\xc4\xc4\xd9\x1b[1;32;40m \xc8\xcd\xca\xcd\xbc\x1b[0m\r\n";
  // Cursor moves, reverse and bright backgrounds.
  a += "\x1b[12;5H\x1b[1;33;45mplaced\x1b[3Clater\x1b[2D!\x1b[A^\x1b[B\x1b[B#";
  a += "\x1b[14;1H\x1b[7;34;47mchanged\x1b[0m \x1b[5;31;46mblink\x1b[0m";
  a += "\x1b[15;75H\x1b[32mrunning line\x1b[0m\r\n";
  return a;
}

TEST(AnsiloveComparison, SamePixelsAsAnsilove) {
  support::ScratchDir dir("ansilove_test");
  const std::string bytes = MakeArt();
  support::Image theirs;
  ASSERT_TRUE(Ansilove(dir, bytes, theirs)) << "cannot read ansilove's PNG";

  vga::State s;
  vga::SetMode(s, vga::kTextMode);
  vga::Console con(s);
  con.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const auto font = TextFont();
  vga::Frame ours;
  vga::Render(s, *font, true, false, ours);

  ASSERT_EQ(theirs.width, ours.width);
  ASSERT_EQ(theirs.height % 16, 0);
  // The art reaches row 16; ansilove's image ends with the last row it drew.
  ASSERT_EQ(theirs.height, 16 * 16);
  int bad_cells = 0;
  for (int row = 0; row < theirs.height / 16; ++row)
    for (int col = 0; col < vga::kCols; ++col) {
      bool same = true;
      for (int y = 0; y < 16 && same; ++y)
        for (int x = 0; x < 9 && same; ++x) {
          const int px = col * 9 + x, py = row * 16 + y;
          same = ours.pixels[static_cast<std::size_t>(py) * ours.width + px] ==
                 (0xFF000000u | theirs.Rgb(px, py));
        }
      if (!same && ++bad_cells <= 10) {
        const vga::Cell c = s.text[row * vga::kCols + col];
        ADD_FAILURE() << "cell " << row + 1 << "," << col + 1 << " (char " << +c.ch << ", attr "
                      << +c.attr << ") differs";
      }
    }
  EXPECT_EQ(bad_cells, 0);
}

// Every glyph ansilove can be given (its controls and end-of-file mark aside), grey on black:
// the two fonts differ in exactly the glyphs listed.
TEST(AnsiloveComparison, TheFontsDifferInTheListedGlyphs) {
  support::ScratchDir dir("ansilove_test");
  std::string bytes = "\x1b[0;37;40m", shown;
  for (int ch = 0; ch < 256; ++ch) {
    if (ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 13 || ch == 26 || ch == 27) continue;
    shown += static_cast<char>(ch);
  }
  bytes += shown;
  support::Image theirs;
  ASSERT_TRUE(Ansilove(dir, bytes, theirs));
  const auto font = TextFont();
  std::string differ;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int col = static_cast<int>(i % 80), row = static_cast<int>(i / 80);
    const auto ch = static_cast<std::uint8_t>(shown[i]);
    bool same = true;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool lit = theirs.Rgb(col * 9 + x, row * 16 + y) != 0;
        same &= lit == ((font->glyphs[ch][y] & (0x100 >> x)) != 0);
      }
    if (!same) differ += static_cast<char>(ch);
  }
  EXPECT_EQ(differ, kFontsDiffer);
}

}  // namespace
