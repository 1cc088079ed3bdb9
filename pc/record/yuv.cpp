#include "pc/record/yuv.h"

#include <cstring>
#include <vector>

namespace vgaterm::record {
namespace {

// BT.709 in 16-bit fixed point, scaled to limited range (Y' 16-235, Cb and Cr 16-240).
constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int kUr = -6598, kUg = -22189, kUb = 28784;
constexpr int kVr = 28784, kVg = -26149, kVb = -2637;

inline int R(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline int G(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline int B(std::uint32_t p) { return p & 0xFF; }

inline std::uint8_t Luma(std::uint32_t p) {
  return static_cast<std::uint8_t>(16 + ((kYr * R(p) + kYg * G(p) + kYb * B(p) + 32768) >> 16));
}

void LumaRow(const std::uint32_t* src, int width, std::uint8_t* dst) {
  std::uint32_t last = ~src[0];
  std::uint8_t y = 0;
  for (int x = 0; x < width; ++x) {
    if (src[x] != last) {
      last = src[x];
      y = Luma(last);
    }
    dst[x] = y;
  }
}

// One chroma row from the two pixel rows it covers.
void ChromaRow(const std::uint32_t* top, const std::uint32_t* bottom, int width, std::uint8_t* u,
               std::uint8_t* v) {
  std::uint32_t last[4] = {~top[0], 0, 0, 0};
  std::uint8_t cu = 0, cv = 0;
  for (int x = 0; x < width / 2; ++x) {
    const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x],
                        d = bottom[2 * x + 1];
    if (a != last[0] || b != last[1] || c != last[2] || d != last[3]) {
      last[0] = a, last[1] = b, last[2] = c, last[3] = d;
      const int r = R(a) + R(b) + R(c) + R(d), g = G(a) + G(b) + G(c) + G(d),
                bl = B(a) + B(b) + B(c) + B(d);
      // Sums of four: two more bits of fraction.
      cu = static_cast<std::uint8_t>(128 + ((kUr * r + kUg * g + kUb * bl + (1 << 17)) >> 18));
      cv = static_cast<std::uint8_t>(128 + ((kVr * r + kVg * g + kVb * bl + (1 << 17)) >> 18));
    }
    u[x] = cu;
    v[x] = cv;
  }
}

}  // namespace

void ToYuv420(const std::uint32_t* rgb, int width, int height, std::ptrdiff_t stride,
              const Planes& out) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  // same[y]: row y is row y - 1 again.
  std::vector<bool> same(static_cast<std::size_t>(height), false);
  for (int y = 1; y < height; ++y) {
    same[y] = std::memcmp(rgb + y * stride, rgb + (y - 1) * stride, row_bytes) == 0;
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = out.y + y * out.y_stride;
    if (same[y]) {
      std::memcpy(dst, dst - out.y_stride, static_cast<std::size_t>(width));
    } else {
      LumaRow(rgb + y * stride, width, dst);
    }
  }
  for (int cy = 0; cy < height / 2; ++cy) {
    const int y = 2 * cy;
    std::uint8_t* u = out.u + cy * out.u_stride;
    std::uint8_t* v = out.v + cy * out.v_stride;
    // Both rows are the pair above's again.
    if (cy > 0 && same[y - 1] && same[y] && same[y + 1]) {
      std::memcpy(u, u - out.u_stride, static_cast<std::size_t>(width / 2));
      std::memcpy(v, v - out.v_stride, static_cast<std::size_t>(width / 2));
      continue;
    }
    ChromaRow(rgb + y * stride, rgb + (y + 1) * stride, width, u, v);
  }
}

}  // namespace vgaterm::record
