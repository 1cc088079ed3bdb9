/*
 * Scales a captured frame into a caller's pixel buffer, with FitFrame's rectangle deciding both
 * where opaque black is filled and where the window's scaler draws.
 */
#include "pc/record/scale.h"

#include <algorithm>
#include <vector>

#include "pc/window/scale.h"

namespace vgaterm::record {

void ScaleShown(const vga::Frame& native, std::uint32_t* out, int width, int height,
                std::ptrdiff_t stride) {
  // A pixel count that disagrees with the dimensions counts as no picture too, since Draw gets a
  // bare pointer and no length.
  if (native.width <= 0 || native.height <= 0 ||
      native.pixels.size() != static_cast<std::size_t>(native.width) * native.height) {
    for (int y = 0; y < height; ++y) std::fill_n(out + y * stride, width, 0xFF000000u);
    return;
  }
  // The window's own scaler, as its default shows the screen: sharp.
  thread_local Scaler scaler;
  const Fit fit = FitFrame(native.width, native.height, width, height, ScaleMode::kSharp);
  scaler.Prepare(native.width, native.height, fit, ScaleMode::kSharp);
  // Black around the picture only: the scaler draws every pixel inside it.
  const int x0 = std::clamp(fit.rect.x, 0, width);
  // With x0 as the lower bound, the left and right fills cannot cross: x 160 and w 960 in a width
  // of 1280 blacken columns 0-159 and 1120-1279.
  const int x1 = std::clamp(fit.rect.x + fit.rect.w, x0, width);
  const int y0 = std::clamp(fit.rect.y, 0, height);
  const int y1 = std::clamp(fit.rect.y + fit.rect.h, y0, height);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = out + y * stride;
    if (y < y0 || y >= y1) {
      std::fill_n(row, width, 0xFF000000u);
    } else {
      std::fill(row, row + x0, 0xFF000000u);
      std::fill(row + x1, row + width, 0xFF000000u);
    }
  }
  scaler.Draw(native.pixels.data(), native.width, out, static_cast<int>(stride), fit.rect);
}

}  // namespace vgaterm::record
