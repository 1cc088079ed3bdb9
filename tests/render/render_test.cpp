// The renderer: DAC output levels, the text palette, glyph expansion with the ninth column,
// blink, cursor, the 40-column modes, mode 7's attributes, and picture mode through the DAC.
#include <gtest/gtest.h>

#include <cmath>

#include "machine/dac.h"
#include "pc/adapter/render.h"

namespace {

// The standard VGA text colours as a monitor shows them, in attribute order.
constexpr std::uint32_t kTextRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

std::uint32_t Argb(std::uint32_t rgb) { return 0xFF000000u | rgb; }

std::uint32_t At(const vga::Frame& f, int x, int y) {
  return f.pixels[static_cast<std::size_t>(y) * f.width + x];
}

// A font whose every glyph has the same row pattern (bit 8 the leftmost of nine pixels).
vga::Font SolidFont(std::uint16_t row_bits) {
  vga::Font font;
  for (auto& g : font.glyphs)
    for (auto& r : g) r = row_bits;
  return font;
}

vga::State TextState(int mode = vga::kTextMode) {
  vga::State s;
  vga::SetMode(s, mode);
  return s;
}

TEST(Dac, SixToEightBitsForAllValues) {
  // Full scale maps to full scale and the steps spread evenly: each value lies within one step
  // of the exact v * 255 / 63, and the two top bits fill the low bits so 63 reaches 255.
  int previous = -1;
  for (int v = 0; v < 64; ++v) {
    const int got = vga::Expand6(static_cast<std::uint8_t>(v));
    EXPECT_EQ(got >> 2, v) << v;
    EXPECT_EQ(got & 3, v >> 4) << v;
    EXPECT_LT(std::abs(got - v * 255.0 / 63.0), 2.0) << v;
    EXPECT_GT(got, previous) << v;
    previous = got;
  }
  EXPECT_EQ(vga::Expand6(0), 0);
  EXPECT_EQ(vga::Expand6(21), 0x55);
  EXPECT_EQ(vga::Expand6(42), 0xAA);
  EXPECT_EQ(vga::Expand6(63), 0xFF);
}

TEST(Dac, PictureModeShowsEveryLevelThroughTheDac) {
  vga::State s;
  vga::SetMode(s, vga::kPictureMode);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i & 63);
    s.dac[i] = {v, static_cast<std::uint8_t>(63 - v), static_cast<std::uint8_t>(i >> 2)};
  }
  for (int i = 0; i < vga::kWidth * vga::kHeight; ++i)
    s.pixels[i] = static_cast<std::uint8_t>((i * 7) & 0xFF);
  vga::Frame f;
  vga::Render(s, vga::Font{}, true, true, f);
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  for (int i = 0; i < vga::kWidth * vga::kHeight; ++i) {
    const int e = (i * 7) & 0xFF;
    const int v = e & 63;
    const std::uint32_t want = 0xFF000000u | (((v << 2) | (v >> 4)) << 16) |
                               ((((63 - v) << 2) | ((63 - v) >> 4)) << 8) |
                               (((e >> 2) << 2) | ((e >> 2) >> 4));
    ASSERT_EQ(f.pixels[i], want) << "pixel " << i;
  }
}

TEST(Dac, DefaultPictureDacLandmarks) {
  struct Entry {
    int index;
    vga::Rgb666 rgb;
  };
  const Entry entries[] = {
      {0, {0, 0, 0}},      {6, {42, 21, 0}},    {15, {63, 63, 63}},  {16, {0, 0, 0}},
      {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},    {36, {63, 0, 63}},
      {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},    {52, {0, 63, 63}},
      {55, {0, 16, 63}},   {56, {31, 31, 63}},  {80, {45, 45, 63}},  {104, {0, 0, 28}},
      {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},   {200, {8, 8, 16}},
      {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},    {255, {0, 0, 0}},
  };
  const auto& dac = vga::DefaultDac(vga::kPictureMode);
  for (const Entry& e : entries) EXPECT_EQ(dac[e.index], e.rgb) << "entry " << e.index;
  // The first 16 are the text colours.
  for (int k = 0; k < 16; ++k) {
    const vga::Rgb666 c = dac[k];
    const std::uint32_t rgb = (std::uint32_t{vga::Expand6(c.r)} << 16) |
                              (std::uint32_t{vga::Expand6(c.g)} << 8) | vga::Expand6(c.b);
    EXPECT_EQ(rgb, kTextRgb[k]) << "entry " << k;
  }
}

TEST(TextRender, SixteenColoursOnEightBackgrounds) {
  vga::State s = TextState();
  // Glyph rows 1E0h: left four pixels foreground, the rest (and the ninth column) background.
  const vga::Font font = SolidFont(0x1E0);
  for (int i = 0; i < 128; ++i) s.text[i] = {'A', static_cast<std::uint8_t>(i)};
  vga::Frame f;
  vga::Render(s, font, true, false, f);
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 400);
  for (int i = 0; i < 128; ++i) {
    const int x = (i % 80) * 9, y = (i / 80) * 16 + 5;
    EXPECT_EQ(At(f, x, y), Argb(kTextRgb[i & 15])) << "attr " << i;
    EXPECT_EQ(At(f, x + 5, y), Argb(kTextRgb[i >> 4])) << "attr " << i;
  }
}

TEST(TextRender, ColoursGoThroughThePaletteRegisters) {
  vga::State s = TextState();
  s.text[0] = {'A', 0x06};
  s.text[1] = {'A', 0x0F};
  s.dac[20] = {1, 2, 3};   // what text colour 6 shows
  s.dac[6] = {63, 63, 63};  // not used by text
  s.dac[63] = {4, 5, 6};   // text colour 15
  vga::Frame f;
  vga::Render(s, SolidFont(0x1FF), true, false, f);
  EXPECT_EQ(At(f, 0, 0), 0xFF04080Cu);
  EXPECT_EQ(At(f, 9, 0), 0xFF101418u);
}

TEST(TextRender, GlyphBitsLeftmostFirstNinthColumnLast) {
  vga::State s = TextState();
  vga::Font font;
  const int x_glyph = 'x';
  for (int y = 0; y < 16; ++y)
    font.glyphs[x_glyph][y] = static_cast<std::uint16_t>(((0x101 >> (y % 9)) | (y << 5)) & 0x1FF);
  s.text[81] = {'x', 0x1E};  // row 1, column 1
  vga::Frame f;
  vga::Render(s, font, true, false, f);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool set = font.glyphs[x_glyph][y] & (0x100 >> x);
      EXPECT_EQ(At(f, 9 + x, 16 + y), Argb(set ? kTextRgb[14] : kTextRgb[1])) << x << "," << y;
    }
}

// The ninth column is the font's, for every character: the console font's rule for the
// line-drawing characters is applied when it is loaded (machine::WithNinthColumn).
TEST(TextRender, NinthColumnIsTheFontsForEveryCharacter) {
  vga::State s = TextState();
  for (int ch = 0; ch < 256; ++ch) s.text[ch] = {static_cast<std::uint8_t>(ch), 0x4E};
  for (std::uint16_t bits : {0x001, 0x1FE}) {
    vga::Frame f;
    vga::Render(s, SolidFont(bits), true, false, f);
    for (int ch = 0; ch < 256; ++ch) {
      const int x = (ch % 80) * 9 + 8, y = (ch / 80) * 16 + 7;
      EXPECT_EQ(At(f, x, y), Argb(bits & 1 ? kTextRgb[14] : kTextRgb[4]))
          << "char " << ch << " bits " << bits;
    }
  }
}

TEST(TextRender, BlinkPhases) {
  struct BlinkCase {
    std::uint8_t attr;
    bool blink_on;
    std::uint32_t glyph, background;
  };
  const BlinkCase cases[] = {
      {0x9E, true, kTextRgb[14], kTextRgb[1]},  // blinking, visible phase
      {0x9E, false, kTextRgb[1], kTextRgb[1]},  // hidden phase: background only
      {0xFC, false, kTextRgb[7], kTextRgb[7]},  // background is bits 4-6, never bright
      {0x1E, false, kTextRgb[14], kTextRgb[1]}, // not blinking: unaffected
  };
  for (const BlinkCase& c : cases) {
    vga::State s = TextState();
    s.text[0] = {'A', c.attr};
    vga::Frame f;
    vga::Render(s, SolidFont(0x1E0), c.blink_on, false, f);
    EXPECT_EQ(At(f, 1, 3), Argb(c.glyph)) << +c.attr << " " << c.blink_on;
    EXPECT_EQ(At(f, 6, 3), Argb(c.background)) << +c.attr << " " << c.blink_on;
  }
}

TEST(TextRender, UnderlineCursor) {
  vga::State s = TextState();
  s.row = 3;
  s.col = 79;
  s.text[3 * 80 + 79] = {' ', 0x1A};
  vga::Frame on, off;
  vga::Render(s, SolidFont(0), true, true, on);
  vga::Render(s, SolidFont(0), true, false, off);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) {
      const std::uint32_t want = y >= 14 ? kTextRgb[10] : kTextRgb[1];
      EXPECT_EQ(At(on, 79 * 9 + x, 48 + y), Argb(want)) << x << "," << y;
      EXPECT_EQ(At(off, 79 * 9 + x, 48 + y), Argb(kTextRgb[1])) << x << "," << y;
    }
  EXPECT_EQ(At(on, 78 * 9 + 8, 48 + 15), Argb(0)) << "the cursor stays in its cell";
}

TEST(TextRender, FrameFollowsTheMode) {
  struct ModeCase {
    int mode, width, height;
  };
  const ModeCase cases[] = {{0, 360, 400}, {1, 360, 400}, {2, 720, 400},
                            {3, 720, 400}, {7, 720, 400}, {19, 320, 200}};
  vga::Frame f;
  for (const ModeCase& c : cases) {
    vga::State s = TextState(c.mode);
    vga::Render(s, vga::Font{}, true, true, f);
    EXPECT_EQ(f.width, c.width) << c.mode;
    EXPECT_EQ(f.height, c.height) << c.mode;
    EXPECT_EQ(f.pixels.size(), static_cast<std::size_t>(c.width) * c.height) << c.mode;
  }
  vga::State s = TextState(vga::kPictureMode);
  s.pixels[0] = 4;
  vga::Render(s, vga::Font{}, true, true, f);
  EXPECT_EQ(f.pixels[0], Argb(kTextRgb[4]));
  EXPECT_EQ(f.pixels[1], Argb(0));
}

// 40 columns: the text memory holds 40 cells a row, each drawn 9 pixels wide into a 360-pixel
// frame; the cursor stays in its cell.
TEST(TextRender, FortyColumnsTakeFortyCellsARow) {
  for (int mode : {0, 1}) {
    vga::State s = TextState(mode);
    ASSERT_EQ(s.cols, 40);
    s.At(1, 39) = {'A', 0x1E};  // the last cell of row 2
    s.At(2, 0) = {'A', 0x2E};   // the first of row 3
    s.row = 1;
    s.col = 39;
    vga::Frame f;
    vga::Render(s, SolidFont(0x1E0), true, true, f);
    ASSERT_EQ(f.width, 360);
    EXPECT_EQ(At(f, 39 * 9, 16 + 3), Argb(kTextRgb[14])) << mode;
    EXPECT_EQ(At(f, 39 * 9 + 8, 16 + 3), Argb(kTextRgb[1])) << mode;
    EXPECT_EQ(At(f, 0, 32 + 3), Argb(kTextRgb[14])) << mode;
    EXPECT_EQ(At(f, 5, 32 + 3), Argb(kTextRgb[2])) << mode;
    EXPECT_EQ(At(f, 0, 16 + 3), Argb(kTextRgb[7])) << mode << ": row 2 starts with a blank cell";
    for (int x = 0; x < 9; ++x) EXPECT_EQ(At(f, 39 * 9 + x, 16 + 15), Argb(kTextRgb[14])) << x;
  }
}

// Mode 7's attributes as the VGA shows them through the BIOS's monochrome palette: grey (AAh),
// bright (FFh) or black; reverse video; underline on the last scanline for foreground 1 or 9 on
// background 0; the blink bit hides glyph and underline alike.
TEST(TextRender, MonochromeAttributes) {
  constexpr std::uint32_t kBlack = 0x000000, kGrey = 0xAAAAAA, kWhite = 0xFFFFFF;
  struct MonoCase {
    std::uint8_t attr;
    bool blink_on;
    std::uint32_t glyph, background, last_row;
  };
  const MonoCase cases[] = {
      {0x07, true, kGrey, kBlack, kBlack},    // normal
      {0x0F, true, kWhite, kBlack, kBlack},   // bright
      {0x70, true, kBlack, kGrey, kGrey},     // reverse
      {0x78, true, kBlack, kGrey, kGrey},     // reverse, colour 8 black as the MDA's
      {0x7F, true, kWhite, kGrey, kGrey},     // bright on reverse
      {0x01, true, kGrey, kBlack, kGrey},     // underline
      {0x09, true, kWhite, kBlack, kWhite},   // bright underline
      {0x81, true, kGrey, kBlack, kGrey},     // blinking underline, visible phase
      {0x81, false, kBlack, kBlack, kBlack},  // hidden phase: no glyph, no underline
      {0x87, false, kBlack, kBlack, kBlack},  // blinking, hidden phase
      {0x11, true, kGrey, kGrey, kGrey},      // background not 0: no underline
      {0x00, true, kBlack, kBlack, kBlack},   // nothing shows
      {0x08, true, kBlack, kBlack, kBlack},   // nor does colour 8
      {0x02, true, kGrey, kBlack, kBlack},    // other colours are normal
  };
  for (const MonoCase& c : cases) {
    vga::State s = TextState(vga::kMonoMode);
    s.text[0] = {'A', c.attr};
    vga::Frame f;
    vga::Render(s, SolidFont(0x1E0), c.blink_on, false, f);
    ASSERT_EQ(f.width, 720);
    EXPECT_EQ(At(f, 1, 3), Argb(c.glyph)) << +c.attr << " " << c.blink_on;
    EXPECT_EQ(At(f, 6, 3), Argb(c.background)) << +c.attr << " " << c.blink_on;
    for (int x : {1, 6, 8}) {
      EXPECT_EQ(At(f, x, 15), Argb(x < 4 ? c.glyph : c.last_row))
          << +c.attr << " " << c.blink_on << " x " << x;
    }
    EXPECT_EQ(At(f, 6, 14), Argb(c.background)) << "only the last scanline underlines";
  }
}

TEST(TextRender, ColourModesDoNotUnderline) {
  for (int mode : {0, 1, 2, 3}) {
    vga::State s = TextState(mode);
    s.text[0] = {' ', 0x01};
    vga::Frame f;
    vga::Render(s, SolidFont(0), true, false, f);
    EXPECT_EQ(At(f, 4, 15), Argb(0)) << mode;
  }
}

// Mode 7's colours go through its palette registers and the DAC like any mode's.
TEST(TextRender, MonochromeColoursComeFromTheDac) {
  vga::State s = TextState(vga::kMonoMode);
  s.text[0] = {'A', 0x07};
  s.text[1] = {'A', 0x0F};
  s.dac[0x08] = {10, 20, 30};
  s.dac[0x18] = {1, 2, 3};
  vga::Frame f;
  vga::Render(s, SolidFont(0x1FF), true, false, f);
  EXPECT_EQ(At(f, 0, 0), 0xFF285179u);
  EXPECT_EQ(At(f, 9, 0), 0xFF04080Cu);
}

}  // namespace
