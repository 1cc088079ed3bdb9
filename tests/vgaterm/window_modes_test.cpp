// The window under an Xvfb of the test's own, read back from the frame buffer Xvfb keeps as an
// XWD file: a 40-column screen (a 360x400 frame) is shown at 4:3, scaled to the window, as the
// 720x400 of 80 columns is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

namespace {

// The screen, 0xRRGGBB row by row.
struct Screen {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// The smallest rectangle holding every pixel that is not black.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};
Box Lit(const Screen& s) {
  Box b{s.width, s.height, 0, 0};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.At(x, y) != 0) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

// What is wrong with a screen that should show `cols` columns alternating blue and green over
// the whole of a 4:3 rectangle; empty when nothing is.
std::string WrongShape(const Screen& shown, int cols) {
  const Box box = Lit(shown);
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (w <= 0) return "nothing was drawn";
  if (w * 3 != h * 4) return "shown at " + std::to_string(w) + "x" + std::to_string(h);
  // Each column takes w / cols pixels: its colour at the middle of each.
  for (int c = 0; c < cols; ++c) {
    const int x = box.left + (2 * c + 1) * w / (2 * cols);
    if (shown.At(x, box.top + h / 2) != (c % 2 ? 0x00AA00u : 0x0000AAu)) {
      return "column " + std::to_string(c) + " is not where " + std::to_string(cols) +
             " columns put it in " + std::to_string(w) + "x" + std::to_string(h);
    }
  }
  return {};
}

TEST(Window, EveryTextModeIsShownAtFourToThree) {
  support::Xvfb xvfb(1280, 1024);
  const std::string display = xvfb.display();
  ASSERT_FALSE(display.empty()) << "no Xvfb could be started";

  // Blank cells on backgrounds by column: blue in even columns, green in odd ones.
  for (int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    const int cols = mode == 1 ? 40 : 80;
    std::string screen;
    for (int i = 0; i < cols * 25 - 1; ++i) screen += (i % cols) % 2 ? "\x1b[42m " : "\x1b[44m ";
    support::Process vgaterm(xvfb.OnDisplay(
        {.argv = {VGATERM_EXE, "--output", "window", "--", PROG_TEXTMODES_EXE, "bios",
                  std::to_string(mode), screen},
         .quiet = true}));
    // Until the window shows the whole screen as it should (the previous run's may still be
    // there for a moment), or 20 s.
    std::string wrong = "nothing was drawn";
    for (int i = 0; i < 400 && !wrong.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const support::Image grab = xvfb.Grab();
      Screen shown{grab.width, grab.height, {}};
      for (int y = 0; y < grab.height; ++y)
        for (int x = 0; x < grab.width; ++x) shown.rgb.push_back(grab.Rgb(x, y));
      if (!shown.rgb.empty()) wrong = WrongShape(shown, cols);
    }
    EXPECT_EQ(wrong, "");
    vgaterm.Signal(SIGTERM);
    vgaterm.Wait(10000);
  }
}

}  // namespace
