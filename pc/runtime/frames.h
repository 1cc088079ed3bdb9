// The frames an output that draws pixels shows (the window; a browser's canvas), rendered from
// the adapter's state: when one is due and which, the one on screen and a few others, so that a
// screen that only blinks is rendered once for each of its phases, and what differs between two
// of them, so that only that is drawn again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/adapter/render.h"
#include "pc/adapter/scale.h"
#include "pc/adapter/vga.h"
#include "pc/runtime/refresh.h"

namespace vgaterm {

class FrameCache {
 public:
  struct Rendered {
    vga::Frame frame;
    std::uint64_t version = ~std::uint64_t{0};  // the state's it shows
    bool cursor = false, blink = false;         // its phases
    std::uint64_t used = 0;                     // when it was last shown
  };

  // The frame of `s` in these phases: one rendered before, or rendered now with `font` in
  // place of the one shown longest ago (never the one on screen).
  Rendered& For(const vga::State& s, const vga::Font& font, bool cursor_on, bool blink_on);

  // `r` (one of For's) is the one on screen now.
  void Showing(Rendered& r) {
    r.used = ++uses_;
    shown_ = &r;
  }
  // The one on screen; null before the first.
  const Rendered* shown() const { return shown_; }

 private:
  std::array<Rendered, 4> frames_;
  Rendered* shown_ = nullptr;
  std::uint64_t uses_ = 0;
};

// When the screen is drawn again, and what: a change of its memory at most once a refresh (the
// blink's own changes do not count, so that they never hold back what a key brought), the
// cursor and blinking cells in their phases of the refreshes from `epoch`, and of a change that
// only blinks, only the rows it touches.
class FramePacer {
 public:
  explicit FramePacer(Clock::time_point epoch) : epoch_(epoch) {}

  struct Due {
    FrameCache::Rendered* next;  // what to show
    int from, to;                // the frame rows in which it can differ from the one on screen
  };
  // What to draw at `now` for `s` (`ended`: the program has, and the cursor with it), when
  // anything is due; `force`: whatever is on screen.
  std::optional<Due> At(const vga::State& s, bool ended, bool force, const vga::Font& font,
                        Clock::time_point now);
  // `due` is on screen now.
  void Drawn(const Due& due) { cache_.Showing(*due.next); }
  const FrameCache::Rendered* shown() const { return cache_.shown(); }

  // When a draw of `s` comes due at the latest with nothing changed: the held change's refresh,
  // the next cursor toggle in the text modes (blinking cells toggle on every other one).
  Clock::time_point NextDue(const vga::State& s, bool ended, Clock::time_point now) const;

 private:
  long long Refreshes(Clock::time_point t) const { return (t - epoch_) / kRefresh; }

  const Clock::time_point epoch_;
  FrameCache cache_;
  Clock::time_point last_content_{};  // when a change of memory was last drawn
  bool dirty_ = false;                // one waits for its refresh
};

// The smallest rectangle holding every pixel in which two frames of one size differ, looked for
// in rows `from` to `to` only.
Rect Difference(const vga::Frame& a, const vga::Frame& b, int from, int to);

// What drawing `frame` (rows `from` to `to` due) over `shown` must redraw of a `width` x
// `height` output that `scaler` has prepared at `fit`: all of it when the output asks
// (`whole`), with no frame shown, or after a change of the fit (`last_fit` before) or of the
// frame's size; else the scaled rectangle of what differs, empty for nothing.
struct Redraw {
  Rect area;
  bool whole = false;
};
Redraw AreaToRedraw(const vga::Frame& frame, const FrameCache::Rendered* shown, int from, int to,
                    const Scaler& scaler, const Fit& fit, const Fit& last_fit, bool whole,
                    int width, int height);

}  // namespace vgaterm
