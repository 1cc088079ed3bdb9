#include "pc/runtime/frames.h"

#include <algorithm>
#include <cstring>

namespace vgaterm {

FrameCache::Rendered& FrameCache::For(const vga::State& s, const vga::Font& font, bool cursor_on,
                                      bool blink_on) {
  Rendered* slot = nullptr;
  for (Rendered& r : frames_) {
    if (r.version == s.version && r.cursor == cursor_on && r.blink == blink_on) return r;
    if (&r != shown_ && (!slot || r.used < slot->used)) slot = &r;
  }
  vga::Render(s, font, blink_on, cursor_on, slot->frame);
  slot->version = s.version;
  slot->cursor = cursor_on;
  slot->blink = blink_on;
  return *slot;
}

std::optional<FramePacer::Due> FramePacer::At(const vga::State& s, bool ended, bool force,
                                             const vga::Font& font, Clock::time_point now) {
  const vga::Phases phases = vga::PhasesAt(s, Refreshes(now), ended);
  const bool cursor_on = phases.cursor_on, blink_on = phases.blink_on;
  const FrameCache::Rendered* shown = cache_.shown();
  const bool same_memory = shown && shown->version == s.version;
  if (same_memory && !force && shown->cursor == cursor_on && shown->blink == blink_on) {
    return std::nullopt;
  }
  if (!force && !same_memory && now < last_content_ + kRefresh) {
    dirty_ = true;
    return std::nullopt;
  }
  FrameCache::Rendered& next = cache_.For(s, font, cursor_on, blink_on);
  Due due{&next, 0, next.frame.height};
  if (same_memory) {
    // Only what blinks can differ: the cursor's text row, or every row when blinking cells
    // turned too.
    if (shown->blink == blink_on) {
      const int cell_h = next.frame.height / vga::kRows;
      due.from = s.row * cell_h;
      due.to = (s.row + 1) * cell_h;
    }
  } else {
    last_content_ = now;
  }
  dirty_ = false;
  return due;
}

Clock::time_point FramePacer::NextDue(const vga::State& s, bool ended,
                                      Clock::time_point now) const {
  Clock::time_point due = Clock::time_point::max();
  if (dirty_) due = last_content_ + kRefresh;
  // The cursor is always there in the text modes; picture mode has neither it nor blinking.
  if (vga::IsTextMode(s.mode) && !ended) {
    const long long f = Refreshes(now);
    due = std::min<Clock::time_point>(
        due, epoch_ + (f / vga::kCursorFrames + 1) * vga::kCursorFrames * kRefresh);
  }
  return due;
}

Redraw AreaToRedraw(const vga::Frame& frame, const FrameCache::Rendered* shown, int from, int to,
                    const Scaler& scaler, const Fit& fit, const Fit& last_fit, bool whole,
                    int width, int height) {
  whole = whole || !shown || !(fit == last_fit) || frame.width != shown->frame.width ||
          frame.height != shown->frame.height;
  if (whole) return {Rect{0, 0, width, height}, true};
  return {scaler.Touched(Difference(frame, shown->frame, from, to)), false};
}

Rect Difference(const vga::Frame& a, const vga::Frame& b, int from, int to) {
  const int w = a.width;
  const std::uint32_t* pa = a.pixels.data();
  const std::uint32_t* pb = b.pixels.data();
  auto row_same = [&](int y) {
    return std::memcmp(pa + std::size_t(y) * w, pb + std::size_t(y) * w, std::size_t(w) * 4) == 0;
  };
  int y0 = std::max(from, 0), y1 = std::min(to, a.height);
  while (y0 < y1 && row_same(y0)) ++y0;
  if (y0 == y1) return {};
  while (row_same(y1 - 1)) --y1;
  int x0 = w, x1 = 0;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* ra = pa + std::size_t(y) * w;
    const std::uint32_t* rb = pb + std::size_t(y) * w;
    int l = 0, r = w;
    while (l < x0 && ra[l] == rb[l]) ++l;
    while (r > x1 && r > l && ra[r - 1] == rb[r - 1]) --r;
    x0 = std::min(x0, l);
    if (r > l) x1 = std::max(x1, r);
  }
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace vgaterm
