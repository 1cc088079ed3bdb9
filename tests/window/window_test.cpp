// vgaterm's window on an X server of the test's own without a window manager: the text screen
// read back from the server's screen is even, sharp and integer; full screen shows the whole
// screen scaled to fit, and the window comes back where it was; --zoom and --fullscreen size it
// from the start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/vgaterm.h"
#include "tests/support/xvfb.h"
#include "tests/window/evenness.h"

namespace {

using support::Image;
using support::ScreenRect;

constexpr int kScreenW = 1280, kScreenH = 1024;
// prog_window's text is in rows 1 to 22; the cursor, which blinks, is in row 25.
constexpr int kTextRows = 22 * 16;

bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string Describe(const ScreenRect& r) {
  return std::to_string(r.w) + "x" + std::to_string(r.h) + " at " + std::to_string(r.x) + "," +
         std::to_string(r.y);
}

// prog_window's text screen as vgaterm draws it at its own size, from a headless run.
Image NativeText() {
  support::ScratchDir dir("window");
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {PROG_WINDOW_EXE, "text"};
  h.script = "quiet 0.3\nkey esc\n";
  h.shot = "native.png";
  h.run.cwd = dir.path();
  return support::RunHeadless(h).shot;
}

bool Lit(std::uint32_t rgb) { return (rgb & 0xFF) > 128; }
double Share(std::uint32_t rgb) {
  return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / (3 * 255.0);
}

// The lines of the text one way, rows or columns, that scaling cannot mix with unlike
// neighbours, each checked in `shown` to within `tolerance` pixels; `lines` counts those checked.
// A line runs along the picture; only its first `text` pixels hold text (rows: the width,
// columns: kTextRows), and only they must match the neighbouring lines'.
std::string CheckEvenLines(const Image& native, const Image& shown, double tolerance,
                           bool columns, int& lines) {
  // Pixel `j` along line `i`.
  const auto at = [columns](const Image& im, int i, int j) {
    return columns ? im.Rgb(i, j) : im.Rgb(j, i);
  };
  const int count = columns ? native.width : kTextRows;
  const int length = columns ? native.height : native.width;
  const int text = columns ? kTextRows : native.width;
  const int across = columns ? native.width : native.height;
  const int shown_count = columns ? shown.width : shown.height;
  const int shown_length = columns ? shown.height : shown.width;
  for (int i = 1; i + 1 < count; ++i) {
    std::vector<bool> line(length);
    bool alike = true, any = false;
    for (int j = 0; j < length; ++j) {
      line[j] = Lit(at(native, i, j));
      if (j >= text) continue;
      alike = alike && line[j] == Lit(at(native, i - 1, j)) && line[j] == Lit(at(native, i + 1, j));
      any = any || line[j];
    }
    if (!alike || !any) continue;
    for (int k = 0; k < shown_count; ++k) {
      if ((k + 0.5) * across / shown_count < i || (k + 0.5) * across / shown_count >= i + 1) {
        continue;
      }
      std::vector<double> share(shown_length);
      for (int j = 0; j < shown_length; ++j) share[j] = Share(at(shown, k, j));
      const std::string fault = evenness::CheckLine(line, share, tolerance, 0, text - 1);
      if (!fault.empty()) {
        return (columns ? "screen column " : "screen row ") + std::to_string(k) + ": " + fault;
      }
    }
    ++lines;
  }
  return "";
}

// Every line of the text that scaling cannot mix with unlike neighbours, across and down,
// checked in `shown` (the picture's rectangle on the screen) to within `tolerance` pixels.
// Returns the first fault, or "" with `lines` the number of source lines checked.
std::string CheckEven(const Image& native, const Image& shown, double tolerance, int& lines) {
  lines = 0;
  const std::string rows = CheckEvenLines(native, shown, tolerance, false, lines);
  return rows.empty() ? CheckEvenLines(native, shown, tolerance, true, lines) : rows;
}

// vgaterm in the window around prog_window's text screen; Esc ends it.
class WindowRun {
 public:
  WindowRun(support::Xvfb& xvfb, const std::vector<std::string>& options) : xvfb_(xvfb) {
    std::vector<std::string> argv{VGATERM_EXE};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", PROG_WINDOW_EXE, "text"});
    process_ = std::make_unique<support::Process>(
        xvfb.OnDisplay({.argv = argv, .err_file = dir_ / "stderr"}));
  }
  // Its window's place once it is up and has drawn the text in `picture` (the area of the
  // window the text fills), the same twice in a row; false when that does not come.
  bool Settled(ScreenRect& window, const ScreenRect& picture_in_window) {
    long last = -1;
    return support::WaitUntil(
        [&] {
          if (process_->Ended() || !xvfb_.TopWindow(window)) return false;
          const Image shown = xvfb_.Grab({window.x + picture_in_window.x,
                                          window.y + picture_in_window.y, picture_in_window.w,
                                          picture_in_window.h * kTextRows / 400});
          long lit = 0;
          for (std::size_t i = 0; i < shown.rgb.size(); i += 3) lit += shown.rgb[i] > 128;
          const bool same = lit > 0 && lit == last;
          last = lit;
          if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(100));
          return same;
        },
        10000);
  }
  // Waits for the window to be at `where`.
  bool MovesTo(const ScreenRect& where) {
    ScreenRect now;
    return support::WaitUntil([&] { return xvfb_.TopWindow(now) && now == where; }, 5000);
  }
  // Waits until it has said `text` on standard error.
  bool Said(const std::string& text) {
    return support::WaitUntil(
        [&] { return support::ReadFile(dir_ / "stderr").find(text) != std::string::npos; }, 5000);
  }
  // Ends it; what it said on standard error.
  std::string End() {
    xvfb_.Tap("Escape");
    process_->Wait(10000);
    return support::ReadFile(dir_ / "stderr");
  }

 private:
  support::Xvfb& xvfb_;
  support::ScratchDir dir_{"window"};
  std::unique_ptr<support::Process> process_;
};

struct EvenCase {
  const char* mode;
  ScreenRect picture;  // in the 960x720 window
  double tolerance;    // pixels
};

void PrintTo(const EvenCase& c, std::ostream* os) { *os << c.mode; }

class WindowScaling : public ::testing::TestWithParam<EvenCase> {};

// Each source column and row of the 720x400 text covers the same width on the X server's
// screen: to within the linear filter's rounding for sharp, exactly for integer, which mixes
// no pixel and leaves black borders.
TEST_P(WindowScaling, TextIsEvenOnTheScreen) {
  const EvenCase& c = GetParam();
  const Image native = NativeText();
  ASSERT_EQ(native.width, 720);
  support::Xvfb xvfb(kScreenW, kScreenH);
  ASSERT_FALSE(xvfb.display().empty()) << "no Xvfb could be started";
  WindowRun run(xvfb, {"--scale", c.mode});
  ScreenRect win;
  ASSERT_TRUE(run.Settled(win, c.picture));
  ASSERT_EQ(win.w, 960);
  ASSERT_EQ(win.h, 720);
  const Image shown =
      xvfb.Grab({win.x + c.picture.x, win.y + c.picture.y, c.picture.w, c.picture.h});
  int lines = 0;
  EXPECT_EQ(CheckEven(native, shown, c.tolerance, lines), "");
  EXPECT_GT(lines, 100);
  if (std::string(c.mode) == "integer") {
    for (int y = 0; y < shown.height * kTextRows / 400; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        const std::uint32_t p = shown.Rgb(x, y);
        ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << "mixed pixel at " << x << "," << y;
      }
    }
    const Image window = xvfb.Grab(win);
    for (int y = 0; y < window.height; ++y) {
      for (int x = 0; x < window.width; ++x) {
        const bool inside = x >= c.picture.x && x < c.picture.x + c.picture.w &&
                            y >= c.picture.y && y < c.picture.y + c.picture.h;
        if (!inside) {
          ASSERT_EQ(window.Rgb(x, y), 0u) << "border at " << x << "," << y;
        }
      }
    }
  }
  EXPECT_EQ(run.End(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowScaling,
                         ::testing::Values(EvenCase{"sharp", {0, 0, 960, 720}, 0.15},
                                           EvenCase{"integer", {120, 160, 720, 400}, 0.001}),
                         [](const auto& info) { return std::string(info.param.mode); });

// F11 without a window manager: the window covers the screen, the text fills the largest 4:3
// rectangle in it, whole and even, with black above and below. Alt+Enter puts the window back
// where it was, at its size.
TEST(WindowFullScreen, ShowsTheWholeScreenWithoutAWindowManager) {
  const Image native = NativeText();
  ASSERT_EQ(native.width, 720);
  support::Xvfb xvfb(kScreenW, kScreenH);
  ASSERT_FALSE(xvfb.display().empty()) << "no Xvfb could be started";
  WindowRun run(xvfb, {});
  ScreenRect before;
  ASSERT_TRUE(run.Settled(before, {0, 0, 960, 720}));

  ASSERT_TRUE(xvfb.Tap("F11"));
  ASSERT_TRUE(run.MovesTo({0, 0, kScreenW, kScreenH}));
  const ScreenRect picture{0, 32, 1280, 960};
  ScreenRect full;
  ASSERT_TRUE(run.Settled(full, picture));
  int lines = 0;
  EXPECT_EQ(CheckEven(native, xvfb.Grab(picture), 0.15, lines), "");
  EXPECT_GT(lines, 100);
  for (const ScreenRect& band : {ScreenRect{0, 0, kScreenW, 32}, ScreenRect{0, 992, kScreenW, 32}}) {
    const Image border = xvfb.Grab(band);
    for (std::size_t i = 0; i < border.rgb.size(); ++i) {
      ASSERT_EQ(border.rgb[i], 0) << "border of " << Describe(band) << " at byte " << i;
    }
  }

  ASSERT_TRUE(xvfb.Press("Alt_L"));
  ASSERT_TRUE(xvfb.Tap("Return"));
  ASSERT_TRUE(xvfb.Release("Alt_L"));
  ASSERT_TRUE(run.MovesTo(before)) << "not back at " << Describe(before);
  ScreenRect after;
  ASSERT_TRUE(run.Settled(after, {0, 0, 960, 720}));
  EXPECT_EQ(CheckEven(native, xvfb.Grab(after), 0.15, lines), "");
  EXPECT_EQ(run.End(), "");
}

// --zoom sizes the window at whole times 320x240, larger than the screen's fit as well;
// --fullscreen starts it covering the screen, the text the largest 4:3 in it.
TEST(WindowSize, ZoomAndFullScreenFromTheStart) {
  struct Case {
    std::vector<std::string> options;
    ScreenRect window;   // where it must be, once up
    ScreenRect picture;  // the text's part of it
  };
  const Case cases[] = {
      {{"--zoom", "2"}, {320, 272, 640, 480}, {0, 0, 640, 480}},
      {{"--zoom", "3", "--scale", "integer"}, {160, 152, 960, 720}, {120, 160, 720, 400}},
      {{"--zoom", "5"}, {-160, -88, 1600, 1200}, {0, 0, 1600, 1200}},
      {{"--fullscreen"}, {0, 0, kScreenW, kScreenH}, {0, 32, 1280, 960}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    support::Xvfb xvfb(kScreenW, kScreenH);
    ASSERT_FALSE(xvfb.display().empty()) << "no Xvfb could be started";
    WindowRun run(xvfb, c.options);
    ScreenRect window;
    ASSERT_TRUE(run.Settled(window, c.picture));
    EXPECT_EQ(Describe(window), Describe(c.window));
    EXPECT_EQ(run.End(), "");
  }
}

// A window manager that says it does full screen but leaves the window as it is: vgaterm says
// so, and the window stays where it was, at its size, showing the whole screen.
TEST(WindowFullScreen, StaysAsItWasWhenItCannotBeHad) {
  const Image native = NativeText();
  ASSERT_EQ(native.width, 720);
  support::Xvfb xvfb(kScreenW, kScreenH);
  ASSERT_FALSE(xvfb.display().empty()) << "no Xvfb could be started";
  ASSERT_TRUE(xvfb.PretendFullScreenManager());
  WindowRun run(xvfb, {});
  ScreenRect before;
  ASSERT_TRUE(run.Settled(before, {0, 0, 960, 720}));
  ASSERT_TRUE(xvfb.Tap("F11"));
  ASSERT_TRUE(run.Said("vgaterm: no full screen: the window manager did not make the window "
                       "full screen\n"));
  ScreenRect after;
  ASSERT_TRUE(run.Settled(after, {0, 0, 960, 720}));
  EXPECT_EQ(Describe(after), Describe(before));
  int lines = 0;
  EXPECT_EQ(CheckEven(native, xvfb.Grab(after), 0.15, lines), "");
  EXPECT_GT(lines, 100);
  run.End();
}

// Without XDG_RUNTIME_DIR no Wayland compositor can be reached: when no X display can be had
// either, vgaterm's own line says why there is no window, and nothing else speaks of the
// runtime folder (libwayland did, asked by SDL).
TEST(WindowStart, SaysNothingOfTheRuntimeFolderWhenItIsUnset) {
  for (const char* display : {"", ":4093"}) {
    SCOPED_TRACE(*display ? "a display no server has" : "no display named");
    std::vector<std::string> unset = {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                      "SDL_VIDEODRIVER", "DISPLAY"};
    // No session bus: libdbus would start one through the display (and leak doing it).
    std::vector<std::string> env = {support::kNoSessionBus};
    if (*display) env.push_back(std::string("DISPLAY=") + display);
    const support::Result r = support::Run(
        {.argv = {VGATERM_EXE, "--", "/bin/true"}, .env = env, .unset = unset});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("vgaterm: no window (no display to open it on)"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
  }
}

}  // namespace
