#include "pc/adapter/render.h"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/dac.h"

namespace vga {

namespace {

#if !defined(__SSE2__)
// For each 8-pixel glyph row, an all-ones mask where the pixel is set, leftmost first; a pixel is
// then bg ^ ((fg ^ bg) & mask), with no branch per pixel. (With SSE2 the masks are computed in
// registers instead, which is faster than loading them.)
using RowMasks = std::array<std::uint32_t, 8>;
constexpr std::array<RowMasks, 256> kExpand = [] {
  std::array<RowMasks, 256> t{};
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i) t[bits][i] = (bits & (0x80 >> i)) ? 0xFFFFFFFFu : 0;
  return t;
}();
#endif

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
  // Four lookups before four stores: the loads need not wait on the stores before them.
  for (int i = 0; i < kWidth * kHeight; i += 4) {
    const std::uint32_t a = pal[src[i]], b = pal[src[i + 1]], c = pal[src[i + 2]],
                        d = pal[src[i + 3]];
    dst[i] = a;
    dst[i + 1] = b;
    dst[i + 2] = c;
    dst[i + 3] = d;
  }
}

// One glyph row of one cell: eight pixels from the row's bits, then the ninth column.
inline void PutGlyphRow(std::uint32_t* dst, std::uint8_t bits, std::uint32_t fg, std::uint32_t bg,
                        bool line) {
#if defined(__SSE2__)
  const __m128i sel_lo = _mm_set_epi32(0x10, 0x20, 0x40, 0x80);  // lane 0 is the leftmost
  const __m128i sel_hi = _mm_set_epi32(0x01, 0x02, 0x04, 0x08);
  const __m128i b = _mm_set1_epi32(bits);
  const __m128i bgv = _mm_set1_epi32(static_cast<int>(bg));
  const __m128i diff = _mm_set1_epi32(static_cast<int>(fg ^ bg));
  const __m128i m0 = _mm_cmpeq_epi32(_mm_and_si128(b, sel_lo), sel_lo);
  const __m128i m1 = _mm_cmpeq_epi32(_mm_and_si128(b, sel_hi), sel_hi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_xor_si128(bgv, _mm_and_si128(diff, m0)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4),
                   _mm_xor_si128(bgv, _mm_and_si128(diff, m1)));
#else
  const RowMasks& m = kExpand[bits];
  const std::uint32_t diff = fg ^ bg;
  for (int i = 0; i < 8; ++i) dst[i] = bg ^ (diff & m[i]);
#endif
  dst[8] = (line && (bits & 1)) ? fg : bg;
}

void RenderText(const State& s, const Font& font, bool blink_on, bool cursor_on, Frame& out) {
  // Text colour k goes through attribute palette register k to the DAC.
  std::uint32_t colour[16];
  for (int k = 0; k < 16; ++k) colour[k] = ToPixel(s.dac[machine::kTextPaletteRegs[k]]);
  Resize(out, kTextWidth, kTextHeight);

  // Per text row, what each cell needs, then the row's 16 scanlines left to right so the
  // stores run through memory in order.
  std::uint32_t fg[kCols], bg[kCols];
  const std::uint8_t* glyph[kCols];
  bool line[kCols];
  static const std::uint8_t kBlank[16] = {};
  std::uint32_t* dst = out.pixels.data();
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const Cell c = s.text[row * kCols + col];
      fg[col] = colour[c.attr & 15];
      bg[col] = colour[(c.attr >> 4) & 7];
      // The blink bit's hidden phase shows only the background.
      glyph[col] = (c.attr & 0x80) && !blink_on ? kBlank : font.glyphs[c.ch];
      // The line-drawing characters repeat their eighth column in the ninth, so boxes join.
      line[col] = c.ch >= 0xC0 && c.ch <= 0xDF;
    }
    for (int y = 0; y < 16; ++y)
      for (int col = 0; col < kCols; ++col, dst += 9)
        PutGlyphRow(dst, glyph[col][y], fg[col], bg[col], line[col]);
  }

  // An underline cursor on scanlines 14 and 15, in the cell's foreground colour.
  if (cursor_on && s.row >= 0 && s.row < kRows && s.col >= 0 && s.col < kCols) {
    const std::uint32_t cfg = colour[s.text[s.row * kCols + s.col].attr & 15];
    for (int y = 14; y < 16; ++y) {
      std::uint32_t* p = out.pixels.data() + (s.row * 16 + y) * kTextWidth + s.col * 9;
      for (int i = 0; i < 9; ++i) p[i] = cfg;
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
