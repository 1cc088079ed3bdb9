#include "pack/canvas.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace pack {

bool LoadFont(const std::string& path, Font& font, std::string& error) {
  gzFile in = gzopen(path.c_str(), "rb");  // reads plain files as they are, too
  if (in == nullptr) {
    error = path + ": cannot open";
    return false;
  }
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[8192];
  int got;
  while ((got = gzread(in, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + got);
  gzclose(in);

  int height = 0, count = 0, bytes_per_glyph = 0;
  std::size_t offset = 0;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {  // PSF1
    count = (data[2] & 1) ? 512 : 256;
    height = data[3];
    bytes_per_glyph = height;
    offset = 4;
  } else if (data.size() >= 32 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A &&
             data[3] == 0x86) {  // PSF2
    auto u32 = [&](int at) {
      return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24;
    };
    offset = u32(8);
    count = u32(16);
    bytes_per_glyph = u32(20);
    height = u32(24);
    if (u32(28) != 8) {
      error = path + ": glyphs are not 8 pixels wide";
      return false;
    }
  } else {
    error = path + ": not a PSF font";
    return false;
  }
  if (height < 1 || height > 32 || count < 256 || bytes_per_glyph != height ||
      data.size() < offset + 256u * bytes_per_glyph) {
    error = path + ": unsupported or truncated font";
    return false;
  }
  font.height = height;
  for (int g = 0; g < 256; ++g)
    std::copy_n(&data[offset + g * bytes_per_glyph], height, &font.glyphs[g * 32]);
  return true;
}

void Ramp(Canvas& c, int first, int count, Rgb from, Rgb to) {
  for (int i = 0; i < count && first + i < 256; ++i) {
    double t = count > 1 ? double(i) / (count - 1) : 0.0;
    auto mix = [t](int a, int b) { return std::uint8_t(std::lround(a + (b - a) * t)); };
    c.palette[first + i] = {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
  }
}

void FillRect(Canvas& c, int x, int y, int w, int h, std::uint8_t colour) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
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
  int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; ++i) {
    double t = steps ? double(i) / steps : 0.0;
    int x = int(std::lround(x0 + (x1 - x0) * t)), y = int(std::lround(y0 + (y1 - y0) * t));
    FillRect(c, x - thickness / 2, y - thickness / 2, thickness, thickness, colour);
  }
}

void BandGradient(Canvas& c, int y0, int y1, int first, int count) {
  for (int y = y0; y < y1; ++y) {
    int band = (y1 - y0) > 1 ? (y - y0) * count / (y1 - y0) : 0;
    FillRect(c, 0, y, kWidth, 1, std::uint8_t(first + band));
  }
}

int DrawText(Canvas& c, const Font& f, int x, int y, std::string_view text, std::uint8_t colour,
             int scale) {
  int pen = x;
  for (unsigned char ch : text) {
    const std::uint8_t* glyph = &f.glyphs[ch * 32];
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
  int x = (kWidth - TextWidth(text, scale)) / 2;
  DrawText(c, f, x + 1, y + 1, text, shadow, scale);
  DrawText(c, f, x, y, text, colour, scale);
}

}  // namespace pack
