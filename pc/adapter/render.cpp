#include "pc/adapter/render.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/colours.h"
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

// One glyph row of one cell: nine pixels from the row's bits, bit 8 the leftmost.
inline void PutGlyphRow(std::uint32_t* dst, unsigned bits, std::uint32_t fg, std::uint32_t bg) {
  const std::uint32_t diff = fg ^ bg;
#if defined(__SSE2__)
  const __m128i sel_lo = _mm_set_epi32(0x20, 0x40, 0x80, 0x100);  // lane 0 is the leftmost
  const __m128i sel_hi = _mm_set_epi32(0x02, 0x04, 0x08, 0x10);
  const __m128i b = _mm_set1_epi32(static_cast<int>(bits));
  const __m128i bgv = _mm_set1_epi32(static_cast<int>(bg));
  const __m128i diffv = _mm_set1_epi32(static_cast<int>(diff));
  const __m128i m0 = _mm_cmpeq_epi32(_mm_and_si128(b, sel_lo), sel_lo);
  const __m128i m1 = _mm_cmpeq_epi32(_mm_and_si128(b, sel_hi), sel_hi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_xor_si128(bgv, _mm_and_si128(diffv, m0)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4),
                   _mm_xor_si128(bgv, _mm_and_si128(diffv, m1)));
#else
  const RowMasks& m = kExpand[(bits >> 1) & 0xFF];
  for (int i = 0; i < 8; ++i) dst[i] = bg ^ (diff & m[i]);
#endif
  dst[8] = bg ^ (diff & (0u - (bits & 1)));
}

void RenderText(const State& s, const Font& font, bool blink_on, bool cursor_on, Frame& out) {
  constexpr int kLast = machine::kCellHeight - 1;
  static_assert(machine::kMonoUnderlineRow == kLast, "the underline is the cell's last row");
  // Text colour k goes through attribute palette register k to the DAC.
  const auto& regs = machine::TextPaletteRegs(s.mode);
  std::uint32_t colour[16];
  for (int k = 0; k < 16; ++k) colour[k] = ToPixel(s.dac[regs[k]]);
  const int cols = s.cols;
  const int width = cols * machine::kCellWidth;
  Resize(out, width, kTextHeight);
  const bool mono = s.mode == kMonoMode;

  // Per text row, what each cell needs, then the row's 16 scanlines left to right so the
  // stores run through memory in order. The last scanline comes apart: mode 7 underlines there.
  std::uint32_t fg[kCols], bg[kCols];
  const std::uint16_t* glyph[kCols];
  unsigned last[kCols];
  static const std::uint16_t kBlank[machine::kCellHeight] = {};
  std::uint32_t* dst = out.pixels.data();
  for (int row = 0; row < kRows; ++row) {
    const Cell* cells = &s.text[row * cols];
    for (int col = 0; col < cols; ++col) {
      const Cell c = cells[col];
      fg[col] = colour[c.attr & 15];
      bg[col] = colour[(c.attr >> 4) & 7];
      // The blink bit's hidden phase shows only the background.
      const bool hidden = (c.attr & 0x80) && !blink_on;
      glyph[col] = hidden ? kBlank : font.glyphs[c.ch];
      last[col] = mono && !hidden && machine::MonoUnderline(c.attr) ? 0x1FFu : glyph[col][kLast];
    }
    for (int y = 0; y < kLast; ++y)
      for (int col = 0; col < cols; ++col, dst += machine::kCellWidth)
        PutGlyphRow(dst, glyph[col][y], fg[col], bg[col]);
    for (int col = 0; col < cols; ++col, dst += machine::kCellWidth)
      PutGlyphRow(dst, last[col], fg[col], bg[col]);
  }

  // An underline cursor on scanlines 14 and 15, in the cell's foreground colour.
  if (cursor_on && s.row >= 0 && s.row < kRows && s.col >= 0 && s.col < cols) {
    const std::uint32_t cfg = colour[s.text[s.row * cols + s.col].attr & 15];
    for (int y = 14; y < 16; ++y) {
      std::uint32_t* p = out.pixels.data() + (s.row * 16 + y) * width + s.col * 9;
      for (int i = 0; i < 9; ++i) p[i] = cfg;
    }
  }
}

}  // namespace

Phases PhasesAt(const State& s, long long refresh, bool ended) {
  if (!IsTextMode(s.mode)) return {};
  const bool blinks =
      std::any_of(s.text.begin(), s.text.end(), [](const Cell& c) { return c.attr & 0x80; });
  return {.blink_on = !blinks || (refresh / kBlinkFrames) % 2 == 0,
          .cursor_on = !ended && (refresh / kCursorFrames) % 2 == 0};
}

void Render(const State& s, const Font& font, bool blink_on, bool cursor_on, Frame& out) {
  if (s.mode == kPictureMode)
    RenderPicture(s, out);
  else
    RenderText(s, font, blink_on, cursor_on, out);
}

}  // namespace vga
