// Where the picture goes on the terminal, and the 256-colour entries: the nearest to a colour,
// the colour of one.
#include "pc/terminal/termout.h"

#include <algorithm>
#include <array>

namespace vgaterm::term {

Placement PlacePicture(const Size& size, Graphics g) {
  Placement p;
  const int cols = std::max(size.cols, 1), rows = std::max(size.rows, 1);
  if (g == Graphics::kBlocks) {
    // A half-block is one pixel wide and two high in a cell twice as high as wide: square.
    const int w = std::clamp(std::min(cols, rows * 2 * 4 / 3), 1, 1024);
    const int h = std::clamp((w * 3 / 4 + 1) / 2, 1, rows);
    p.cols = w;
    p.rows = h;
    p.width_px = w;
    p.height_px = h * 2;
  } else {
    // Kitty scales into cells; sixel draws pixels. Unknown cells are taken as 8x16, which
    // leaves larger ones a smaller picture rather than one that runs off the screen. The
    // bottom row stays free: a sixel image reaching it scrolls the screen.
    const int usable_rows = std::max(1, g == Graphics::kSixel ? rows - 1 : rows);
    const int cw = size.width_px > 0 ? std::max(1, size.width_px / cols) : 8;
    const int ch = size.height_px > 0 ? std::max(1, size.height_px / rows) : 16;
    int w = std::min(cols * cw, usable_rows * ch * 4 / 3);
    if (g == Graphics::kSixel) w = std::min(w, 4 * vga::kWidth);
    w = std::max(w, 4);
    const int h = std::max(3, w * 3 / 4);
    p.width_px = w;
    p.height_px = h;
    p.cols = std::clamp((w + cw - 1) / cw, 1, cols);
    p.rows = std::clamp((h + ch - 1) / ch, 1, usable_rows);
  }
  p.col = (cols - p.cols) / 2;
  p.row = (rows - p.rows) / 2;
  return p;
}

namespace {

constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};

// The cube level nearest each component value (the lower one on a tie), looked up: an averaged
// picture asks for every pixel.
constexpr std::array<std::uint8_t, 256> kNearestLevel = [] {
  std::array<std::uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      const int d = kLevels[i] - v, d_best = kLevels[best] - v;
      if ((d < 0 ? -d : d) < (d_best < 0 ? -d_best : d_best)) best = i;
    }
    t[v] = static_cast<std::uint8_t>(best);
  }
  return t;
}();

}  // namespace

std::uint32_t Rgb256(int index) {
  if (index >= 232) {
    const auto v = static_cast<std::uint32_t>(8 + 10 * (std::min(index, 255) - 232));
    return v << 16 | v << 8 | v;
  }
  const int n = std::max(index, 16) - 16;
  return static_cast<std::uint32_t>(kLevels[n / 36] << 16 | kLevels[n / 6 % 6] << 8 |
                                    kLevels[n % 6]);
}

int Nearest256(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto dist = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int ri = kNearestLevel[r], gi = kNearestLevel[g], bi = kNearestLevel[b];
  const int cube = 16 + 36 * ri + 6 * gi + bi;
  const int cube_d = dist(kLevels[ri], kLevels[gi], kLevels[bi]);
  // Grey ramp 232-255: 8, 18, ..., 238.
  const int avg = (r + g + b) / 3;
  const int gi2 = std::clamp((avg - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * gi2;
  return dist(grey, grey, grey) < cube_d ? 232 + gi2 : cube;
}

}  // namespace vgaterm::term
