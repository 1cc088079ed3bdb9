// A test picture: a palette whose entries all differ and pixels that differ from their
// neighbours, the worst case for every encoder. Drawing programs, tests and benchmarks share it.
#pragma once

#include <cstdint>

#include "machine/screen.h"

namespace support::pattern {

// DAC entry i: three 6-bit components that differ for every entry.
inline void Entry(int i, std::uint8_t rgb[3]) {
  rgb[0] = static_cast<std::uint8_t>((i * 7) & 63);
  rgb[1] = static_cast<std::uint8_t>((i * 3 + 17) & 63);
  rgb[2] = static_cast<std::uint8_t>(63 - i / 4);
}

// The colour index at a pixel: every index used, neighbours different; `seed` shifts them.
inline std::uint8_t Pixel(int x, int y, int seed = 0) {
  return static_cast<std::uint8_t>(x * 3 + y * 5 + (x * y) / 7 + seed);
}

// The picture put straight into an adapter state, as a program drawing it would leave it: picture
// mode, the palette, the pixels. `State` is vgaterm's (pc/adapter/vga.h), which this header, shared
// by the tests of both ends, does not include; its SetMode is found beside it.
template <typename State>
void Fill(State& s, int seed = 0) {
  SetMode(s, machine::kPictureMode);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t rgb[3];
    Entry(i, rgb);
    s.dac[i] = {rgb[0], rgb[1], rgb[2]};
  }
  for (int y = 0; y < machine::kPictureHeight; ++y)
    for (int x = 0; x < machine::kPictureWidth; ++x)
      s.pixels[y * machine::kPictureWidth + x] = Pixel(x, y, seed);
  ++s.version;
}

}  // namespace support::pattern
