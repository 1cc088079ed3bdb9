// The benchmark pictures, as .vrn files: a PCX run-length encoder and three 320x200 pictures.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace benchpics {

// Rows of `pixels` (width x height) encoded the standard way: a repeated colour or a colour of
// 192 or more becomes a run (at most 63), anything else a literal byte.
inline std::string Encode(const std::vector<std::uint8_t>& pixels, int width, int height,
                          const std::vector<std::uint8_t>& palette) {
  std::string f(128, '\0');
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
  f[8] = static_cast<char>((width - 1) & 0xFF), f[9] = static_cast<char>((width - 1) >> 8);
  f[10] = static_cast<char>((height - 1) & 0xFF), f[11] = static_cast<char>((height - 1) >> 8);
  // One plane and the even bytes per line: the program ignores them, other readers need them.
  const int bytes_per_line = width + width % 2;
  f[65] = 1;
  f[66] = static_cast<char>(bytes_per_line & 0xFF), f[67] = static_cast<char>(bytes_per_line >> 8);
  for (int y = 0; y < height; y++) {
    const std::uint8_t* row = &pixels[static_cast<std::size_t>(y * width)];
    for (int x = 0; x < width;) {
      int n = 1;
      while (x + n < width && n < 63 && row[x + n] == row[x]) n++;
      if (n > 1 || row[x] >= 192) f += static_cast<char>(192 + n);
      f += static_cast<char>(row[x]);
      x += n;
    }
  }
  f += '\x0C';
  for (std::uint8_t c : palette) f += static_cast<char>(c);
  return f;
}

inline std::vector<std::uint8_t> RandomPalette(std::mt19937& rng) {
  std::vector<std::uint8_t> p(768);
  for (auto& c : p) c = static_cast<std::uint8_t>(rng());
  return p;
}

// Photo-like: about 250 colours in short runs of 1 to 4, the noise of a dithered scan.
inline std::vector<std::uint8_t> PhotoPixels() {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> px;
  while (px.size() < 64000) {
    std::uint8_t c = static_cast<std::uint8_t>(rng() % 250);
    int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n && px.size() < 64000; i++) px.push_back(c);
  }
  return px;
}
inline std::string Photo() {
  std::mt19937 rng(43);
  return Encode(PhotoPixels(), 320, 200, RandomPalette(rng));
}

// Menu-like: a few large flat areas and bands.
inline std::string Flat() {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> px(64000);
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      px[y * 320 + x] = y < 40    ? 200
                        : x < 100 ? static_cast<std::uint8_t>(3 + y / 25)
                                  : ((x / 37) % 2 ? 250 : 17);
    }
  }
  return Encode(px, 320, 200, RandomPalette(rng));
}

// Worst case: every pixel inside a run byte. Runs of 2 in alternating colours are the densest
// such coding that still fits the 65,000 bytes read of a file (runs of 1 would take 128,000).
inline std::string Worst() {
  std::mt19937 rng(9);
  std::vector<std::uint8_t> px(64000);
  for (int i = 0; i < 64000; i++) px[i] = static_cast<std::uint8_t>((i / 2) % 2 ? 201 : 7);
  return Encode(px, 320, 200, RandomPalette(rng));
}

}  // namespace benchpics
