#include "pc/record/scale.h"

#include <algorithm>
#include <vector>

namespace vgaterm::record {

void ScaleShown(const vga::Frame& native, std::uint32_t* out, int width, int height,
                std::ptrdiff_t stride) {
  if (native.width <= 0 || native.height <= 0 ||
      native.pixels.size() != static_cast<std::size_t>(native.width) * native.height) {
    for (int y = 0; y < height; ++y) std::fill_n(out + y * stride, width, 0xFF000000u);
    return;
  }
  // The source column under each output column's centre: (x + 1/2) * w / width.
  std::vector<int> column(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    column[x] = static_cast<int>((2LL * x + 1) * native.width / (2LL * width));
  }
  int last_row = -1;
  for (int y = 0; y < height; ++y) {
    const int row = static_cast<int>((2LL * y + 1) * native.height / (2LL * height));
    std::uint32_t* dst = out + y * stride;
    if (row == last_row) {
      // Most output rows repeat the one above.
      std::copy_n(dst - stride, width, dst);
      continue;
    }
    const std::uint32_t* src = native.pixels.data() + static_cast<std::size_t>(row) * native.width;
    for (int x = 0; x < width; ++x) dst[x] = src[column[x]];
    last_row = row;
  }
}

}  // namespace vgaterm::record
