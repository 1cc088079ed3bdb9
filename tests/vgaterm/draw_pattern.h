// What the drawing program puts on the screen, shared with the test that checks the shots.
#pragma once

#include <cstdint>

namespace drawpattern {

// DAC entry i: three 6-bit components that differ for every entry.
inline void Entry(int i, std::uint8_t rgb[3]) {
  rgb[0] = static_cast<std::uint8_t>((i * 7) & 63);
  rgb[1] = static_cast<std::uint8_t>((i * 3 + 17) & 63);
  rgb[2] = static_cast<std::uint8_t>(63 - i / 4);
}

// The colour index at a pixel: every index used, neighbours different.
inline std::uint8_t Pixel(int x, int y) {
  return static_cast<std::uint8_t>(x * 3 + y * 5 + (x * y) / 7);
}

}  // namespace drawpattern
