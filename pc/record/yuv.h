// The recording's RGB picture as H.264 takes it: Y'CbCr 4:2:0 in BT.709's coefficients and
// limited range, each chroma sample the average of its 2x2 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vgaterm::record {

struct Planes {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
  std::ptrdiff_t y_stride, u_stride, v_stride;
};

// `rgb` (0xAARRGGBB, rows `stride` pixels apart; even `width` and `height`) into `out`. Rows and
// pixels equal to the ones before them, as a scaled-up picture's are, are worked out once.
void ToYuv420(const std::uint32_t* rgb, int width, int height, std::ptrdiff_t stride,
              const Planes& out);

}  // namespace vgaterm::record
