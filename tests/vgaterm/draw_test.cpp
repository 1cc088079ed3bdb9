// End to end: a program linking the platform library draws a picture through its palette,
// takes a key and writes text; vgaterm's shots and text dump must be exactly that.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/dac.h"
#include "pc/adapter/render.h"
#include "tests/support/files.h"
#include "tests/support/pattern.h"
#include "tests/support/vgaterm.h"

namespace {

using support::Image;
using support::ReadPng;

TEST(DrawProgram, ShotsAndTextAreWhatItDrew) {
  support::ScratchDir dir("vgaterm_test");
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {PROG_DRAW_EXE};
  h.script =
      "mode 19 10\n"
      "quiet 0.5 10\n"
      "shot picture.png\n"
      "key alt-x\n"
      "mode 3 10\n"
      "quiet 0.5 10\n"
      "text screen.txt\n"
      "shot text.png\n";
  h.shot = "last.png";
  h.text = "last.txt";
  h.run.cwd = dir.path();
  const auto r = support::RunHeadless(h);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The picture: every pixel is the program's colour index through the program's palette.
  Image pic;
  ASSERT_TRUE(ReadPng(dir / "picture.png", pic));
  ASSERT_EQ(pic.width, 320);
  ASSERT_EQ(pic.height, 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      std::uint8_t want[3];
      support::pattern::Entry(support::pattern::Pixel(x, y), want);
      const std::uint8_t* got = pic.At(x, y);
      for (int c = 0; c < 3; ++c) wrong += got[c] != machine::Expand6(want[c]);
    }
  }
  EXPECT_EQ(wrong, 0) << "components differing from what was drawn";

  // The text: the key as the program read it (0, then Alt+X's scan code 45), in CP437.
  std::string line0 = "key 0 45", line1 = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 done";
  std::string want = line0 + std::string(80 - 8, ' ') + "\n" + line1 + std::string(80 - 8, ' ') +
                     "\n";
  for (int i = 2; i < 25; ++i) want += std::string(80, ' ') + "\n";
  EXPECT_EQ(dir.Read("screen.txt"), want);

  // The text shot: each cell's glyph from the VGA font (the ROM font, with its ninth column),
  // grey on black for the first line, yellow (bright brown) for the second, nothing else lit.
  vga::Font font;
  std::string error, note;
  ASSERT_TRUE(machine::LoadTextFont({}, font, error, note)) << error;
  Image txt;
  ASSERT_TRUE(ReadPng(dir / "text.png", txt));
  ASSERT_EQ(txt.width, 720);
  ASSERT_EQ(txt.height, 400);
  const std::string cells[2] = {"key 0 45", "\xC9\xCD\xBB done"};
  const std::uint8_t grey[3] = {0xAA, 0xAA, 0xAA}, yellow[3] = {0xFF, 0xFF, 0x55};
  wrong = 0;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const bool used = row < 2 && col < static_cast<int>(cells[row].size());
      const std::uint8_t ch = used ? static_cast<std::uint8_t>(cells[row][col]) : ' ';
      const std::uint8_t* fg = row == 0 ? grey : yellow;
      for (int gy = 0; gy < 16; ++gy) {
        for (int gx = 0; gx < 9; ++gx) {
          const bool lit = font.glyphs[ch][gy] & (0x100 >> gx);
          const std::uint8_t* got = txt.At(col * 9 + gx, row * 16 + gy);
          for (int c = 0; c < 3; ++c) wrong += got[c] != (lit ? fg[c] : 0);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "components differing from the glyphs written";

  // The program ended on that screen: --shot and --text saved it once more.
  EXPECT_TRUE(r.shot.width == txt.width && r.shot.height == txt.height && r.shot.rgb == txt.rgb);
  EXPECT_EQ(r.text, want);
}

}  // namespace
