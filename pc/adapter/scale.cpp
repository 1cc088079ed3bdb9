#include "pc/adapter/scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vgaterm {
namespace {

// out = a and b mixed byte by byte, w[i] 256ths of b[i] (written so that the compiler makes it
// vector code: 16-bit lanes are enough).
void MixBytes(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
              const std::uint8_t* __restrict w, std::uint8_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t wi = w[i];
    out[i] = static_cast<std::uint8_t>(
        static_cast<std::uint16_t>(a[i] * (256 - wi) + b[i] * wi) >> 8);
  }
}

// The same with one share for all.
void MixBytes(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
              std::uint16_t w, std::uint8_t* __restrict out, std::size_t n) {
  const std::uint16_t v = static_cast<std::uint16_t>(256 - w);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * v + b[i] * w) >> 8);
  }
}

const std::uint8_t* Bytes(const std::uint32_t* p) { return reinterpret_cast<const std::uint8_t*>(p); }
std::uint8_t* Bytes(std::uint32_t* p) { return reinterpret_cast<std::uint8_t*>(p); }

// The largest 4:3 rectangle in the window, centred.
Rect FourThree(int win_w, int win_h) {
  int w = win_w, h = win_w * 3 / 4;
  if (h > win_h) h = win_h, w = win_h * 4 / 3;
  return Rect{(win_w - w) / 2, (win_h - h) / 2, w, h};
}

}  // namespace

bool ParseScaleMode(std::string_view name, ScaleMode& out) {
  if (name == "sharp") {
    out = ScaleMode::kSharp;
  } else if (name == "integer") {
    out = ScaleMode::kInteger;
  } else if (name == "nearest") {
    out = ScaleMode::kNearest;
  } else {
    return false;
  }
  return true;
}

Fit FitFrame(int src_w, int src_h, int win_w, int win_h, ScaleMode mode) {
  const Rect four_three = FourThree(win_w, win_h);
  if (src_w <= 0 || src_h <= 0) return Fit{1, 1, four_three};
  if (mode == ScaleMode::kNearest) return Fit{1, 1, four_three};
  if (mode == ScaleMode::kInteger) {
    // Shape error: how far the rectangle's shape is from 4:3, as a log ratio.
    const double limit = std::log(9.0 / 8.0);
    int best_x = 0, best_y = 0;
    double best_err = 0;
    long best_area = 0;
    for (int ky = 1; ky * src_h <= win_h; ++ky) {
      for (int kx = 1; kx * src_w <= win_w; ++kx) {
        const double err =
            std::fabs(std::log(3.0 * kx * src_w / (4.0 * ky * src_h)));
        const long area = static_cast<long>(kx) * src_w * ky * src_h;
        bool better;
        if (best_x == 0) {
          better = true;
        } else if ((err <= limit) != (best_err <= limit)) {
          better = err <= limit;
        } else if (err <= limit) {
          better = area > best_area || (area == best_area && err < best_err);
        } else {
          better = err < best_err || (err == best_err && area > best_area);
        }
        if (better) best_x = kx, best_y = ky, best_err = err, best_area = area;
      }
    }
    if (best_x > 0) {
      const int w = best_x * src_w, h = best_y * src_h;
      return Fit{best_x, best_y, Rect{(win_w - w) / 2, (win_h - h) / 2, w, h}};
    }
  }
  return Fit{std::max(1, four_three.w / src_w), std::max(1, four_three.h / src_h), four_three};
}

std::vector<Scaler::Tap> Scaler::Taps(int src, int out, int factor, ScaleMode mode) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(out, 0)));
  for (int i = 0; i < out; ++i) {
    Tap& t = taps[static_cast<std::size_t>(i)];
    if (mode != ScaleMode::kSharp) {
      // The frame pixel under the window pixel's centre (integer mode: exactly i / factor).
      const long s = (2L * i + 1) * src / (2L * out);
      t.a = t.b = static_cast<std::uint16_t>(std::min<long>(s, src - 1));
      continue;
    }
    // The window pixel's centre in the blown-up frame, in halves of a window pixel: between
    // blown-up pixels p and p + 1, `rem` / (2 * out) of the way.
    const long big = static_cast<long>(src) * factor;
    const long pos = (2L * i + 1) * big - out;
    long p = pos >= 0 ? pos / (2L * out) : -1;
    long rem = pos - p * 2L * out;
    const long a = std::clamp(p, 0L, big - 1), b = std::clamp(p + 1, 0L, big - 1);
    t.a = static_cast<std::uint16_t>(a / factor);
    t.b = static_cast<std::uint16_t>(b / factor);
    const long w = (rem * 256 + out) / (2L * out);
    if (t.a == t.b || w == 0) {
      t.b = t.a;
    } else if (w >= 256) {
      t.a = t.b;
    } else {
      t.w = static_cast<std::uint16_t>(w);
    }
  }
  return taps;
}

void Scaler::Prepare(int src_w, int src_h, const Fit& fit, ScaleMode mode) {
  if (ready_ && src_w == src_w_ && src_h == src_h_ && fit == fit_ && mode == mode_) return;
  src_w_ = src_w;
  src_h_ = src_h;
  fit_ = fit;
  mode_ = mode;
  xs_ = Taps(src_w, fit.rect.w, fit.factor_x, mode);
  ys_ = Taps(src_h, fit.rect.h, fit.factor_y, mode);
  const std::size_t w = xs_.size();
  // Each column's share of its second pixel, once for each of its four bytes.
  x_share_.resize(w * 4);
  blends_ = false;
  for (std::size_t x = 0; x < w; ++x) {
    std::fill_n(&x_share_[x * 4], 4, static_cast<std::uint8_t>(xs_[x].w));
    blends_ = blends_ || xs_[x].w != 0;
  }
  for (auto* v : {&rows_[0], &rows_[1], &first_, &second_}) v->assign(w, 0);
  ready_ = true;
}

Rect Scaler::Touched(const Rect& src) const {
  if (!ready_ || src.empty() || fit_.rect.empty()) return {};
  // Taps never go backwards: the first window pixel whose later tap reaches the change, and the
  // first past it whose earlier tap has left it behind.
  auto span = [](const std::vector<Tap>& taps, int lo, int hi, int& from, int& to) {
    from = static_cast<int>(std::partition_point(taps.begin(), taps.end(),
                                                 [&](const Tap& t) { return t.b < lo; }) -
                            taps.begin());
    to = static_cast<int>(std::partition_point(taps.begin(), taps.end(),
                                               [&](const Tap& t) { return t.a < hi; }) -
                          taps.begin());
  };
  int x0, x1, y0, y1;
  span(xs_, src.x, src.x + src.w, x0, x1);
  span(ys_, src.y, src.y + src.h, y0, y1);
  if (x1 <= x0 || y1 <= y0) return {};
  return Rect{fit_.rect.x + x0, fit_.rect.y + y0, x1 - x0, y1 - y0};
}

void Scaler::Draw(const std::uint32_t* src, int src_pitch, std::uint32_t* dst, int dst_pitch,
                  const Rect& area) {
  if (!ready_) return;
  // Clipped to the fit's rectangle, in its own coordinates.
  const int x0 = std::max(area.x, fit_.rect.x) - fit_.rect.x;
  const int x1 = std::min(area.x + area.w, fit_.rect.x + fit_.rect.w) - fit_.rect.x;
  const int y0 = std::max(area.y, fit_.rect.y) - fit_.rect.y;
  const int y1 = std::min(area.y + area.h, fit_.rect.y + fit_.rect.h) - fit_.rect.y;
  if (x1 <= x0 || y1 <= y0) return;
  // Rows are needed in order, each at most twice in a row: the last two scaled across are kept.
  row_of_[0] = row_of_[1] = -1;
  const std::size_t n = static_cast<std::size_t>(x1 - x0);
  auto across = [&](int r) -> const std::uint32_t* {
    for (int s = 0; s < 2; ++s) {
      if (row_of_[s] == r) return rows_[s].data();
    }
    const int s = row_of_[0] < row_of_[1] ? 0 : 1;  // the older one
    row_of_[s] = r;
    const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(r) * src_pitch;
    std::uint32_t* out = rows_[s].data();
    if (!blends_) {
      for (int x = x0; x < x1; ++x) out[x] = in[xs_[static_cast<std::size_t>(x)].a];
      return out;
    }
    // Both pixels of every column side by side, then mixed all at once.
    for (int x = x0; x < x1; ++x) {
      const Tap& t = xs_[static_cast<std::size_t>(x)];
      first_[static_cast<std::size_t>(x)] = in[t.a];
      second_[static_cast<std::size_t>(x)] = in[t.b];
    }
    MixBytes(Bytes(first_.data() + x0), Bytes(second_.data() + x0), &x_share_[std::size_t(x0) * 4],
             Bytes(out + x0), n * 4);
    return out;
  };
  for (int y = y0; y < y1; ++y) {
    const Tap t = ys_[static_cast<std::size_t>(y)];
    std::uint32_t* out =
        dst + static_cast<std::ptrdiff_t>(fit_.rect.y + y) * dst_pitch + fit_.rect.x + x0;
    const std::uint32_t* a = across(t.a);
    if (t.w == 0) {
      std::memcpy(out, a + x0, n * 4);
      continue;
    }
    const std::uint32_t* b = across(t.b);
    MixBytes(Bytes(a + x0), Bytes(b + x0), t.w, Bytes(out), n * 4);
  }
}

void ScaleShown(const vga::Frame& native, std::uint32_t* out, int width, int height,
                std::ptrdiff_t stride) {
  if (native.width <= 0 || native.height <= 0 ||
      native.pixels.size() != static_cast<std::size_t>(native.width) * native.height) {
    for (int y = 0; y < height; ++y) std::fill_n(out + y * stride, width, 0xFF000000u);
    return;
  }
  thread_local Scaler scaler;
  const Fit fit = FitFrame(native.width, native.height, width, height, ScaleMode::kSharp);
  scaler.Prepare(native.width, native.height, fit, ScaleMode::kSharp);
  // Black around the picture only: the scaler draws every pixel inside it.
  const int x0 = std::clamp(fit.rect.x, 0, width);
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

}  // namespace vgaterm
