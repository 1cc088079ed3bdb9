// The test picture (pattern.h) put straight into an adapter state, as a program drawing it
// would leave it: picture mode, the palette, the pixels.
#pragma once

#include "pc/adapter/vga.h"
#include "tests/support/pattern.h"

namespace support::pattern {

inline void Fill(vga::State& s, int seed = 0) {
  vga::SetMode(s, vga::kPictureMode);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t rgb[3];
    Entry(i, rgb);
    s.dac[i] = vga::Rgb666{rgb[0], rgb[1], rgb[2]};
  }
  for (int y = 0; y < vga::kHeight; ++y)
    for (int x = 0; x < vga::kWidth; ++x) s.pixels[y * vga::kWidth + x] = Pixel(x, y, seed);
  ++s.version;
}

}  // namespace support::pattern
