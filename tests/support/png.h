// PNG files read back as 8-bit RGB, for comparing vgaterm's shots and other renderers' output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, rows top down

  const std::uint8_t* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
  // The pixel as 0xRRGGBB.
  std::uint32_t Rgb(int x, int y) const {
    const std::uint8_t* p = At(x, y);
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
};

// Any PNG (any colour type), through libpng's simplified API; false when it cannot be read.
bool ReadPng(const std::string& path, Image& out);


}  // namespace support
