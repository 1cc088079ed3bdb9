/*
 * Draws palette indexes into a Canvas; only Ramp touches the palette, so colours and pixels can be
 * set in either order. The shapes and the text come down to FillRect, which alone writes pixels
 * and clips them, so positions may lie off the picture.
 */
#include "pack/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace pack {

void Ramp(Canvas& c, int first, int count, Rgb from, Rgb to) {
  for (int i = 0; i < count && first + i < 256; ++i) {
    // Four entries from 0 to 63 get 0, 21, 42 and 63. A single entry takes the from colour,
    // without a division by 0.
    double t = count > 1 ? double(i) / (count - 1) : 0.0;
    auto mix = [t](int a, int b) { return std::uint8_t(std::lround(a + (b - a) * t)); };
    c.palette[first + i] = {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
  }
}

void FillRect(Canvas& c, int x, int y, int w, int h, std::uint8_t colour) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The far edge is taken from x as given, not from x0, so x = -5 with w = 10 paints columns 0 to
  // 4.
  int x1 = std::min(x + w, kWidth), y1 = std::min(y + h, kHeight);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) c.At(xx, yy) = colour;
}

void FillCircle(Canvas& c, int cx, int cy, int radius, std::uint8_t colour) {
  for (int dy = -radius; dy <= radius; ++dy) {
    int half = int(std::sqrt(double(radius * radius - dy * dy)));
    FillRect(c, cx - half, cy + dy, 2 * half + 1, 1, colour);
  }
}

void Line(Canvas& c, int x0, int y0, int x1, int y1, int thickness, std::uint8_t colour) {
  // One step per pixel of the longer axis leaves no gaps; a line of no length still paints one
  // square.
  int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; ++i) {
    double t = steps ? double(i) / steps : 0.0;
    int x = int(std::lround(x0 + (x1 - x0) * t)), y = int(std::lround(y0 + (y1 - y0) * t));
    FillRect(c, x - thickness / 2, y - thickness / 2, thickness, thickness, colour);
  }
}

void BandGradient(Canvas& c, int y0, int y1, int first, int count) {
  for (int y = y0; y < y1; ++y) {
    // For 200 rows and 16 bands, row 12 gives 192 / 200 = 0, row 13 gives 1 and row 199 gives 15,
    // so band stays below count.
    int band = (y1 - y0) > 1 ? (y - y0) * count / (y1 - y0) : 0;
    FillRect(c, 0, y, kWidth, 1, std::uint8_t(first + band));
  }
}

int DrawText(Canvas& c, const Font& f, int x, int y, std::string_view text, std::uint8_t colour,
             int scale) {
  int pen = x;
  for (unsigned char ch : text) {
    const std::uint8_t* glyph = f.glyphs[ch];
    for (int row = 0; row < f.height; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[row] & (0x80 >> col))
          FillRect(c, pen + col * scale, y + row * scale, scale, scale, colour);
    pen += 8 * scale;
  }
  return pen - x;
}

int TextWidth(std::string_view text, int scale) { return int(text.size()) * 8 * scale; }

void CentredText(Canvas& c, const Font& f, int y, std::string_view text, std::uint8_t colour,
                 std::uint8_t shadow, int scale) {
  // Text wider than the picture gets a negative x and loses both ends. The shadow is drawn first
  // so that the text covers it.
  int x = (kWidth - TextWidth(text, scale)) / 2;
  DrawText(c, f, x + 1, y + 1, text, shadow, scale);
  DrawText(c, f, x, y, text, colour, scale);
}

}  // namespace pack
