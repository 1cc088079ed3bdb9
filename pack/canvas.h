// A 320x200 picture in 256 colours as the pack's pictures are drawn: one colour index per pixel
// and a palette of 6-bit components (0..63), the range the VGA's DAC takes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/font.h"
#include "machine/screen.h"

namespace pack {

constexpr int kWidth = machine::kPictureWidth;
constexpr int kHeight = machine::kPictureHeight;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct Canvas {
  std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb, 256> palette{};  // 6-bit components

  std::uint8_t& At(int x, int y) { return pixels[y * kWidth + x]; }
  std::uint8_t At(int x, int y) const { return pixels[y * kWidth + x]; }
};

// The VGA glyphs in CP437 order (machine::LoadFont reads them).
using Font = machine::Font;

// Colours `count` entries from `first` as a smooth ramp from `from` to `to` (both ends included).
void Ramp(Canvas& c, int first, int count, Rgb from, Rgb to);

void FillRect(Canvas& c, int x, int y, int w, int h, std::uint8_t colour);  // clipped
void FillCircle(Canvas& c, int cx, int cy, int radius, std::uint8_t colour);
void Line(Canvas& c, int x0, int y0, int x1, int y1, int thickness, std::uint8_t colour);

// Rows y0..y1-1 as horizontal bands of the palette entries first..first+count-1, top to bottom:
// a vertical gradient that still packs into long runs.
void BandGradient(Canvas& c, int y0, int y1, int first, int count);

// Text in the font, each glyph pixel drawn as a scale x scale block; pixels off the glyph are
// left alone. Returns the width drawn.
int DrawText(Canvas& c, const Font& f, int x, int y, std::string_view text, std::uint8_t colour,
             int scale = 1);
int TextWidth(std::string_view text, int scale = 1);
// The same with a one-pixel drop shadow, centred on the screen's middle column.
void CentredText(Canvas& c, const Font& f, int y, std::string_view text, std::uint8_t colour,
                 std::uint8_t shadow, int scale = 1);

}  // namespace pack
