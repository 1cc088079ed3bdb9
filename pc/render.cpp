#include "pc/render.h"

#include <array>

#include "pc/default_dac.h"

namespace vga {

namespace {

// For each 8-pixel glyph row, an all-ones mask where the pixel is set, leftmost first; a pixel is
// then bg ^ ((fg ^ bg) & mask), with no branch per pixel.
using RowMasks = std::array<std::uint32_t, 8>;
constexpr std::array<RowMasks, 256> kExpand = [] {
  std::array<RowMasks, 256> t{};
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i) t[bits][i] = (bits & (0x80 >> i)) ? 0xFFFFFFFFu : 0;
  return t;
}();

std::uint32_t ToPixel(const Rgb666& c) {
  return 0xFF000000u | (std::uint32_t{Expand6(c.r)} << 16) | (std::uint32_t{Expand6(c.g)} << 8) |
         Expand6(c.b);
}

void Resize(Frame& out, int w, int h) {
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * h);  // no-op once the size is right
}

void RenderPicture(const State& s, Frame& out) {
  std::uint32_t pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = ToPixel(s.dac[i]);
  Resize(out, kWidth, kHeight);
  std::uint32_t* dst = out.pixels.data();
  const std::uint8_t* src = s.pixels.data();
  for (int i = 0; i < kWidth * kHeight; ++i) dst[i] = pal[src[i]];
}

void RenderText(const State& s, const Font& font, bool blink_on, bool cursor_on, Frame& out) {
  // Text colour k goes through attribute palette register k to the DAC.
  std::uint32_t colour[16];
  for (int k = 0; k < 16; ++k) colour[k] = ToPixel(s.dac[kTextPaletteRegs[k]]);
  Resize(out, kTextWidth, kTextHeight);

  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const Cell c = s.text[row * kCols + col];
      const std::uint32_t fg = colour[c.attr & 15];
      const std::uint32_t bg = colour[(c.attr >> 4) & 7];
      const std::uint32_t diff = fg ^ bg;
      // The blink bit's hidden phase shows only the background.
      const bool hidden = (c.attr & 0x80) && !blink_on;
      // The line-drawing characters repeat their eighth column in the ninth, so boxes join.
      const bool line = c.ch >= 0xC0 && c.ch <= 0xDF;
      const std::uint8_t* glyph = font.glyphs[c.ch];
      std::uint32_t* dst = out.pixels.data() + (row * 16) * kTextWidth + col * 9;
      for (int y = 0; y < 16; ++y, dst += kTextWidth) {
        const std::uint8_t bits = hidden ? 0 : glyph[y];
        const RowMasks& m = kExpand[bits];
        for (int i = 0; i < 8; ++i) dst[i] = bg ^ (diff & m[i]);
        dst[8] = (line && (bits & 1)) ? fg : bg;
      }
    }
  }

  // An underline cursor on scanlines 14 and 15, in the cell's foreground colour.
  if (cursor_on && s.row >= 0 && s.row < kRows && s.col >= 0 && s.col < kCols) {
    const std::uint32_t fg = colour[s.text[s.row * kCols + s.col].attr & 15];
    for (int y = 14; y < 16; ++y) {
      std::uint32_t* dst = out.pixels.data() + (s.row * 16 + y) * kTextWidth + s.col * 9;
      for (int i = 0; i < 9; ++i) dst[i] = fg;
    }
  }
}

}  // namespace

void Render(const State& s, const Font& font, bool blink_on, bool cursor_on, Frame& out) {
  if (s.mode == kPictureMode)
    RenderPicture(s, out);
  else
    RenderText(s, font, blink_on, cursor_on, out);
}

}  // namespace vga
