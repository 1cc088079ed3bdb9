// The VGA's refresh as the session keeps it: 70 times a second in both modes, on a grid that
// starts with the program. A palette change or a finished picture waits for the next refresh;
// a recording sees the screen at each one.
#pragma once

#include <chrono>

#include "machine/screen.h"
#include "pc/adapter/vga.h"

namespace vgaterm {

using Clock = std::chrono::steady_clock;

// The VGA's refresh in both modes.
constexpr auto kRefresh = std::chrono::nanoseconds(1'000'000'000 / machine::kRefreshHz);

// The refreshes from `epoch` on: refresh 0 is the program's start.
struct RefreshGrid {
  Clock::time_point epoch{};

  // The time of the refresh after `now`.
  Clock::time_point Next(Clock::time_point now) const {
    return epoch + ((now - epoch) / kRefresh + 1) * kRefresh;
  }
};

// Sees the screen at the refreshes of the session's grid (a recording). The session calls it
// before each step, so the state it is shown is the one every refresh since the last call
// showed.
class RefreshWatcher {
 public:
  virtual ~RefreshWatcher() = default;
  // The refreshes up to `now` showed `s`; `ended`: the program has ended.
  virtual void Refresh(Clock::time_point now, const vga::State& s, bool ended) = 0;
  // When it wants calling next at the latest (Clock::time_point::max(): not before a step).
  virtual Clock::time_point NextRefresh() const = 0;
};

}  // namespace vgaterm
