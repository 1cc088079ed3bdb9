// The benchmark pictures, as .vrn files: three 320x200 pictures of different coding density.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pack/vrn.h"

namespace benchpics {

// A 320x200 picture as a .vrn file, through the pack builder's encoder.
inline std::string Encode(const std::vector<std::uint8_t>& pixels,
                          const std::vector<std::uint8_t>& palette) {
  pack::Canvas c;
  std::copy(pixels.begin(), pixels.end(), c.pixels.begin());
  for (int k = 0; k < 256; ++k) {
    c.palette[k] = {std::uint8_t(palette[k * 3] & 63), std::uint8_t(palette[k * 3 + 1] & 63),
                    std::uint8_t(palette[k * 3 + 2] & 63)};
  }
  const std::vector<std::uint8_t> file = pack::EncodeVrn(c);
  return std::string(file.begin(), file.end());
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
  return Encode(PhotoPixels(), RandomPalette(rng));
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
  return Encode(px, RandomPalette(rng));
}

// Worst case: every pixel inside a run byte. Runs of 2 in alternating colours are the densest
// such coding that still fits the 65,000 bytes read of a file (runs of 1 would take 128,000).
inline std::string Worst() {
  std::mt19937 rng(9);
  std::vector<std::uint8_t> px(64000);
  for (int i = 0; i < 64000; i++) px[i] = static_cast<std::uint8_t>((i / 2) % 2 ? 201 : 7);
  return Encode(px, RandomPalette(rng));
}

}  // namespace benchpics
