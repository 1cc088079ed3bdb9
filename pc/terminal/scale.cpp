// The picture brought to the terminal's pixels: area-averaged, or sampled at each pixel's centre.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/terminal/termout.h"

namespace vgaterm::term {
namespace {

// One axis of the area scaling: the source pixels under each destination pixel and how much of
// each it covers. Measured in units where a source pixel is `dst` long and a destination pixel
// `src`, every overlap is a whole number and each destination pixel's weights add up to `src`:
// the mean comes out exact, with no rounding before the last division.
struct Cover {
  std::vector<int> first;             // per destination pixel: its first source pixel
  std::vector<int> begin;             // and where its weights start in `weight` (one more entry)
  std::vector<std::uint32_t> weight;  // one per source pixel covered, in order
};

void Measure(int src, int dst, Cover& c) {
  c.first.resize(static_cast<std::size_t>(dst));
  c.begin.resize(static_cast<std::size_t>(dst) + 1);
  c.weight.clear();
  for (int d = 0; d < dst; ++d) {
    const long a = static_cast<long>(d) * src, b = a + src;
    const int x0 = static_cast<int>(a / dst), x1 = static_cast<int>((b - 1) / dst);
    c.first[d] = x0;
    c.begin[d] = static_cast<int>(c.weight.size());
    for (long x = x0; x <= x1; ++x) {
      c.weight.push_back(
          static_cast<std::uint32_t>(std::min(b, (x + 1) * dst) - std::max(a, x * dst)));
    }
  }
  c.begin[dst] = static_cast<int>(c.weight.size());
}

// Red, green and blue side by side in one word, 21 bits each: a column's weighted sum of up to
// kMaxHeight source rows fits each lane (255 * 8192 < 2^21), so one multiply-add does all three.
// A row's sums then fit 32 bits for pictures of up to kMaxArea pixels (255.5 * 2^24 < 2^32).
constexpr int kLane = 21;
constexpr std::uint64_t kLaneMask = (std::uint64_t{1} << kLane) - 1;
constexpr int kMaxHeight = 8192;
constexpr long kMaxArea = 1L << 24;

void ScaleArea(const std::uint8_t* pixels, int sw, int sh, const std::uint32_t palette[256],
               int w, int h, std::vector<std::uint32_t>& out) {
  Cover across, down;
  Measure(sw, w, across);
  Measure(sh, h, down);
  std::uint64_t packed[256];
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = palette[i];
    packed[i] = (c >> 16 & 0xFF) | std::uint64_t{c >> 8 & 0xFF} << kLane |
                std::uint64_t{c & 0xFF} << (2 * kLane);
  }
  const auto width = static_cast<std::size_t>(sw);
  std::vector<std::uint64_t> column(width);
  std::vector<std::uint32_t> red(width), green(width), blue(width);
  const std::uint32_t total = static_cast<std::uint32_t>(sw) * static_cast<std::uint32_t>(sh);
  std::uint64_t* const col = column.data();
  std::uint32_t* const cr = red.data();
  std::uint32_t* const cg = green.data();
  std::uint32_t* const cb = blue.data();
  for (int r = 0; r < h; ++r) {
    // Down first: each source column summed over the rows this row covers...
    std::fill(col, col + sw, 0);
    const std::uint32_t* wy = down.weight.data() + down.begin[r];
    const int rows = down.begin[r + 1] - down.begin[r];
    for (int k = 0; k < rows; ++k) {
      const std::uint64_t weight = wy[k];
      const std::uint8_t* row = pixels + static_cast<std::size_t>(down.first[r] + k) * sw;
      for (int x = 0; x < sw; ++x) col[x] += weight * packed[row[x]];
    }
    for (int x = 0; x < sw; ++x) {
      cr[x] = static_cast<std::uint32_t>(col[x] & kLaneMask);
      cg[x] = static_cast<std::uint32_t>(col[x] >> kLane & kLaneMask);
      cb[x] = static_cast<std::uint32_t>(col[x] >> (2 * kLane));
    }
    // ...then across, and the one division, rounded.
    std::uint32_t* dst = out.data() + static_cast<std::size_t>(r) * w;
    for (int c = 0; c < w; ++c) {
      std::uint32_t sr = total / 2, sg = total / 2, sb = total / 2;
      const std::uint32_t* wx = across.weight.data() + across.begin[c];
      const int n = across.begin[c + 1] - across.begin[c];
      const int x0 = across.first[c];
      for (int k = 0; k < n; ++k) {
        sr += wx[k] * cr[x0 + k];
        sg += wx[k] * cg[x0 + k];
        sb += wx[k] * cb[x0 + k];
      }
      dst[c] = (sr / total) << 16 | (sg / total) << 8 | (sb / total);
    }
  }
}

void ScaleNearest(const std::uint8_t* pixels, int sw, int sh, const std::uint32_t palette[256],
                  int w, int h, std::vector<std::uint32_t>& out) {
  std::vector<int> sx(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) sx[x] = static_cast<int>((2L * x + 1) * sw / (2L * w));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = pixels + ((2L * y + 1) * sh / (2L * h)) * sw;
    std::uint32_t* dst = out.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) dst[x] = palette[row[sx[x]]];
  }
}

}  // namespace

void ScalePicture(const std::uint8_t* pixels, int sw, int sh, const std::uint32_t palette[256],
                  int w, int h, Sampling how, std::vector<std::uint32_t>& out) {
  out.resize(static_cast<std::size_t>(std::max(w, 0)) * std::max(h, 0));
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  // Larger pictures than the sums hold (none the adapter has) are sampled instead.
  if (how == Sampling::kArea && sh <= kMaxHeight && static_cast<long>(sw) * sh <= kMaxArea) {
    ScaleArea(pixels, sw, sh, palette, w, h, out);
  } else {
    ScaleNearest(pixels, sw, sh, palette, w, h, out);
  }
}

}  // namespace vgaterm::term
