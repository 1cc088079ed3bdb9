// Fitting the adapter's frame (any size: 720x400 text, 320x200 pictures) into a 4:3 screen (the
// window, a recording's picture), and scaling it there in software.
//   sharp    each axis blown up to the largest whole multiple that fits, then filtered linearly
//            to the final 4:3 size: every source pixel as wide as the next, an edge spread over
//            two window pixels at most
//   integer  whole multiples only, centred with black borders: no filtering at all
//   nearest  nearest neighbours straight to the 4:3 size (uneven: 1 or 2 pixels a column)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/adapter/render.h"

namespace vgaterm {

// The screen as shown at its own size, 960x720: square pixels at the monitor's 4:3, three times a
// picture's width; the window's size on a desktop with room for it, and the recordings' (small
// enough for H.264 at 70 frames a second on a fraction of a core).
constexpr int kShownWidth = 960;
constexpr int kShownHeight = 720;

enum class ScaleMode { kSharp, kInteger, kNearest };

// "sharp", "integer", "nearest"; false for anything else.
bool ParseScaleMode(std::string_view name, ScaleMode& out);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

// Where a frame goes in the window.
struct Fit {
  int factor_x = 1, factor_y = 1;  // the whole multiples (sharp's before its filter); 1 for nearest
  Rect rect;                       // the picture; the window around it is black
  bool operator==(const Fit&) const = default;
};

// The largest 4:3 rectangle, centred (sharp, nearest). Integer mode takes the largest whole
// multiples whose shape is within an eighth of 4:3 (the text mode's pixels are 1.35 times as
// tall as wide, so no multiples are 4:3 exactly), or failing that the shape nearest 4:3; in a
// window too small for even one whole multiple it fits as sharp does.
Fit FitFrame(int src_w, int src_h, int win_w, int win_h, ScaleMode mode);

// Scales frames of one size into one Fit. Pixels are 32-bit xRGB, mixed byte by byte.
class Scaler {
 public:
  // Ready for `src_w` x `src_h` frames into `fit` (cheap when nothing changed).
  void Prepare(int src_w, int src_h, const Fit& fit, ScaleMode mode);

  // The window area in which a change of the frame's rectangle `src` shows.
  Rect Touched(const Rect& src) const;

  // Draws `area` of the window (inside the fit's rectangle) from `src`; `dst` is the window's
  // top left pixel. Pitches are in pixels.
  void Draw(const std::uint32_t* src, int src_pitch, std::uint32_t* dst, int dst_pitch,
            const Rect& area);

 private:
  // Where one pixel of the window samples along one axis: the frame's pixels `a` and `b`, the
  // share of `b` in 256ths (0: `a` alone).
  struct Tap {
    std::uint16_t a = 0, b = 0, w = 0;
  };
  static std::vector<Tap> Taps(int src, int out, int factor, ScaleMode mode);

  int src_w_ = 0, src_h_ = 0;
  Fit fit_;
  ScaleMode mode_ = ScaleMode::kSharp;
  bool ready_ = false;
  std::vector<Tap> xs_, ys_;                // per window column / row of the fit's rectangle
  std::vector<std::uint8_t> x_share_;       // each column's tap share, once a byte
  bool blends_ = false;                     // some column mixes two pixels
  std::vector<std::uint32_t> rows_[2];      // the last two frame rows scaled across
  int row_of_[2] = {-1, -1};                // which rows they are
  std::vector<std::uint32_t> first_, second_;  // a row's two pixels for each column
};

// `native` scaled to `width` x `height` into `out` (rows `stride` pixels apart) as the window
// shows it by default: sharp, at 4:3 with black around it. An empty frame is black. (A
// recording's picture, so that it looks as the window does.)
void ScaleShown(const vga::Frame& native, std::uint32_t* out, int width, int height,
                std::ptrdiff_t stride);

}  // namespace vgaterm
