// The window's scaler: where a frame goes for each source size, window size and mode; that its
// sharp and integer scaling are even; that redrawing only what a change touches gives the same
// window as drawing it all.
#include "pc/adapter/scale.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/window/evenness.h"

namespace {

using vgaterm::Fit;
using vgaterm::FitFrame;
using vgaterm::Rect;
using vgaterm::ScaleMode;
using vgaterm::Scaler;

struct Geometry {
  int src_w, src_h, win_w, win_h;
  ScaleMode mode;
  int factor_x, factor_y;
  Rect rect;
  int left, top, right, bottom;  // the black borders
};

const Geometry kGeometry[] = {
    // sharp: the largest 4:3 rectangle, the whole multiples that fit it
    {720, 400, 960, 720, ScaleMode::kSharp, 1, 1, {0, 0, 960, 720}, 0, 0, 0, 0},
    {720, 400, 1920, 1440, ScaleMode::kSharp, 2, 3, {0, 0, 1920, 1440}, 0, 0, 0, 0},
    {320, 200, 960, 720, ScaleMode::kSharp, 3, 3, {0, 0, 960, 720}, 0, 0, 0, 0},
    {320, 200, 1920, 1440, ScaleMode::kSharp, 6, 7, {0, 0, 1920, 1440}, 0, 0, 0, 0},
    {360, 400, 960, 720, ScaleMode::kSharp, 2, 1, {0, 0, 960, 720}, 0, 0, 0, 0},
    {720, 400, 1280, 1024, ScaleMode::kSharp, 1, 2, {0, 32, 1280, 960}, 0, 32, 0, 32},
    {320, 200, 1000, 600, ScaleMode::kSharp, 2, 3, {100, 0, 800, 600}, 100, 0, 100, 0},
    {720, 400, 320, 240, ScaleMode::kSharp, 1, 1, {0, 0, 320, 240}, 0, 0, 0, 0},
    // nearest: the same rectangle, sampled straight
    {720, 400, 960, 720, ScaleMode::kNearest, 1, 1, {0, 0, 960, 720}, 0, 0, 0, 0},
    {320, 200, 1280, 1024, ScaleMode::kNearest, 1, 1, {0, 32, 1280, 960}, 0, 32, 0, 32},
    // integer: whole multiples near 4:3, centred
    {720, 400, 960, 720, ScaleMode::kInteger, 1, 1, {120, 160, 720, 400}, 120, 160, 120, 160},
    {720, 400, 1920, 1440, ScaleMode::kInteger, 2, 3, {240, 120, 1440, 1200}, 240, 120, 240, 120},
    {320, 200, 960, 720, ScaleMode::kInteger, 3, 3, {0, 60, 960, 600}, 0, 60, 0, 60},
    {320, 200, 1920, 1440, ScaleMode::kInteger, 6, 7, {0, 20, 1920, 1400}, 0, 20, 0, 20},
    {320, 200, 1280, 1024, ScaleMode::kInteger, 4, 5, {0, 12, 1280, 1000}, 0, 12, 0, 12},
    {360, 400, 960, 720, ScaleMode::kInteger, 2, 1, {120, 160, 720, 400}, 120, 160, 120, 160},
    // not one whole multiple fits: as sharp
    {720, 400, 640, 480, ScaleMode::kInteger, 1, 1, {0, 0, 640, 480}, 0, 0, 0, 0},
};

TEST(ScaleGeometry, EachSourceWindowAndMode) {
  for (const Geometry& g : kGeometry) {
    SCOPED_TRACE(std::to_string(g.src_w) + "x" + std::to_string(g.src_h) + " in " +
                 std::to_string(g.win_w) + "x" + std::to_string(g.win_h) + ", mode " +
                 std::to_string(static_cast<int>(g.mode)));
    const Fit fit = FitFrame(g.src_w, g.src_h, g.win_w, g.win_h, g.mode);
    EXPECT_EQ(fit.factor_x, g.factor_x);
    EXPECT_EQ(fit.factor_y, g.factor_y);
    EXPECT_EQ(fit.rect, g.rect);
    EXPECT_EQ(fit.rect.x, g.left);
    EXPECT_EQ(fit.rect.y, g.top);
    EXPECT_EQ(g.win_w - fit.rect.x - fit.rect.w, g.right);
    EXPECT_EQ(g.win_h - fit.rect.y - fit.rect.h, g.bottom);
  }
}

TEST(ScaleGeometry, ModesByName) {
  ScaleMode m = ScaleMode::kNearest;
  EXPECT_TRUE(vgaterm::ParseScaleMode("sharp", m));
  EXPECT_EQ(m, ScaleMode::kSharp);
  EXPECT_TRUE(vgaterm::ParseScaleMode("integer", m));
  EXPECT_EQ(m, ScaleMode::kInteger);
  EXPECT_TRUE(vgaterm::ParseScaleMode("nearest", m));
  EXPECT_EQ(m, ScaleMode::kNearest);
  EXPECT_FALSE(vgaterm::ParseScaleMode("linear", m));
  EXPECT_FALSE(vgaterm::ParseScaleMode("", m));
}

constexpr std::uint32_t kLit = 0xFFFFFFFFu, kDark = 0xFF000000u;

// A frame of runs of lit and dark pixels 1 to 5 long, the same in every row (`across`) or in
// every column.
std::vector<std::uint32_t> Stripes(int w, int h, bool across, unsigned seed) {
  const int n = across ? w : h;
  std::vector<bool> line;
  std::mt19937 rng(seed);
  for (bool on = false; static_cast<int>(line.size()) < n; on = !on) {
    line.insert(line.end(), 1 + rng() % 5, on);
  }
  std::vector<std::uint32_t> f(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[y * w + x] = line[across ? x : y] ? kLit : kDark;
  return f;
}

struct Window {
  int w, h;
  std::vector<std::uint32_t> px;
  Window(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_, kDark) {}
};

Window Scaled(const std::vector<std::uint32_t>& frame, int src_w, int src_h, int win_w, int win_h,
              ScaleMode mode) {
  Window win(win_w, win_h);
  Scaler s;
  const Fit fit = FitFrame(src_w, src_h, win_w, win_h, mode);
  s.Prepare(src_w, src_h, fit, mode);
  s.Draw(frame.data(), src_w, win.px.data(), win_w, fit.rect);
  return win;
}

double Share(std::uint32_t p) { return (p & 0xFF) / 255.0; }

struct Sizes {
  int src_w, src_h, win_w, win_h;
};
const Sizes kSizes[] = {{720, 400, 960, 720},  {720, 400, 1920, 1440}, {320, 200, 960, 720},
                        {320, 200, 1920, 1440}, {360, 400, 960, 720},  {720, 400, 1280, 1024},
                        {320, 200, 1366, 768}};

// Across and down, sharp is even to a tenth of a pixel or so, and integer exactly, with no
// pixel mixed at all.
TEST(Scaler, SharpAndIntegerAreEven) {
  for (const Sizes& z : kSizes) {
    for (const ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kInteger}) {
      for (const bool across : {true, false}) {
        SCOPED_TRACE(std::to_string(z.src_w) + "x" + std::to_string(z.src_h) + " in " +
                     std::to_string(z.win_w) + "x" + std::to_string(z.win_h) +
                     (mode == ScaleMode::kSharp ? " sharp" : " integer") +
                     (across ? " across" : " down"));
        const auto frame = Stripes(z.src_w, z.src_h, across, 5);
        const Window win = Scaled(frame, z.src_w, z.src_h, z.win_w, z.win_h, mode);
        const Rect r = FitFrame(z.src_w, z.src_h, z.win_w, z.win_h, mode).rect;
        std::vector<bool> lit;
        std::vector<double> share;
        const int n = across ? z.src_w : z.src_h;
        for (int i = 0; i < n; ++i) lit.push_back(frame[across ? i : i * z.src_w] == kLit);
        for (int i = 0; i < (across ? r.w : r.h); ++i) {
          const int x = r.x + (across ? i : r.w / 2), y = r.y + (across ? r.h / 2 : i);
          share.push_back(Share(win.px[y * z.win_w + x]));
        }
        const double tolerance = mode == ScaleMode::kSharp ? 0.15 : 0.001;
        EXPECT_EQ(evenness::CheckLine(lit, share, tolerance, 0, n - 1), "");
        if (mode == ScaleMode::kInteger) {
          for (double s : share) ASSERT_TRUE(s == 0 || s == 1) << s;
        }
      }
    }
  }
}

// Sharp spreads an edge over two window pixels at most (plain linear filtering over as many as
// the scale), and a lit or dark source pixel keeps at least one window pixel to itself: never
// three mixed pixels side by side.
TEST(Scaler, SharpEdgesAreAtMostTwoPixelsSoft) {
  for (const Sizes& z : kSizes) {
    for (const bool across : {true, false}) {
      SCOPED_TRACE(std::to_string(z.src_w) + "x" + std::to_string(z.src_h) + " in " +
                   std::to_string(z.win_w) + "x" + std::to_string(z.win_h) +
                   (across ? " across" : " down"));
      const Fit fit = FitFrame(z.src_w, z.src_h, z.win_w, z.win_h, ScaleMode::kSharp);
      if ((across ? fit.factor_x : fit.factor_y) < 2) continue;  // plain linear: softer
      const auto frame = Stripes(z.src_w, z.src_h, across, 9);
      const Window win = Scaled(frame, z.src_w, z.src_h, z.win_w, z.win_h, ScaleMode::kSharp);
      int mixed_in_a_row = 0;
      for (int i = 0; i < (across ? fit.rect.w : fit.rect.h); ++i) {
        const int x = fit.rect.x + (across ? i : fit.rect.w / 2);
        const int y = fit.rect.y + (across ? fit.rect.h / 2 : i);
        const double s = Share(win.px[y * z.win_w + x]);
        mixed_in_a_row = s != 0 && s != 1 ? mixed_in_a_row + 1 : 0;
        ASSERT_LE(mixed_in_a_row, 2) << "at " << i;
      }
    }
  }
}

// A change drawn through Touched() leaves the window as a whole redraw of the new frame does.
TEST(Scaler, RedrawingWhatAChangeTouchesIsEnough) {
  std::mt19937 rng(11);
  for (const Sizes& z : kSizes) {
    for (const ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kInteger, ScaleMode::kNearest}) {
      SCOPED_TRACE(std::to_string(z.src_w) + "x" + std::to_string(z.src_h) + " in " +
                   std::to_string(z.win_w) + "x" + std::to_string(z.win_h) + " mode " +
                   std::to_string(static_cast<int>(mode)));
      std::vector<std::uint32_t> frame(static_cast<std::size_t>(z.src_w) * z.src_h);
      for (auto& p : frame) p = 0xFF000000u | (rng() & 0xFFFFFF);
      const Fit fit = FitFrame(z.src_w, z.src_h, z.win_w, z.win_h, mode);
      Scaler s;
      s.Prepare(z.src_w, z.src_h, fit, mode);
      Window win(z.win_w, z.win_h);
      s.Draw(frame.data(), z.src_w, win.px.data(), z.win_w, fit.rect);
      for (int change = 0; change < 8; ++change) {
        // A changed rectangle: a single pixel, a cell, or at an edge of the frame.
        Rect c{static_cast<int>(rng() % z.src_w), static_cast<int>(rng() % z.src_h),
               1 + static_cast<int>(rng() % 9), 1 + static_cast<int>(rng() % 16)};
        if (change == 0) c.x = 0;
        if (change == 1) c.y = z.src_h - 1;
        c.w = std::min(c.w, z.src_w - c.x);
        c.h = std::min(c.h, z.src_h - c.y);
        for (int y = c.y; y < c.y + c.h; ++y)
          for (int x = c.x; x < c.x + c.w; ++x) frame[y * z.src_w + x] ^= 0x00FFFFFF;
        const Rect touched = s.Touched(c);
        ASSERT_FALSE(touched.empty());
        s.Draw(frame.data(), z.src_w, win.px.data(), z.win_w, touched);
        const Window whole = Scaled(frame, z.src_w, z.src_h, z.win_w, z.win_h, mode);
        ASSERT_EQ(win.px, whole.px) << "after change " << change;
      }
    }
  }
}

}  // namespace
