// vgaterm as a whole process: start-up to exit headless, peak memory, a paced fade, and in the
// window under Xvfb (skipped when no Xvfb can be started) its first frame, the time from a key
// to the screen and the CPU it takes while idle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

namespace {

const std::string kVgaterm = VGATERM_EXE;

// Runs a command to its end with stdio on /dev/null and `env` as its whole environment.
support::Result Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return support::Run({.argv = args, .env = env, .clean_env = true, .quiet = true}, -1);
}

std::vector<std::string> Env(const std::string& display = "") {
  std::vector<std::string> env{"PATH=/usr/bin:/bin"};
  if (!display.empty()) {
    env.push_back("DISPLAY=" + display);
    env.push_back(support::kNoSessionBus);
  }
  return env;
}

void BM_HeadlessTrue(benchmark::State& state) {
  for (auto _ : state) {
    if (Spawn({kVgaterm, "--headless", "--", "/bin/true"}, Env()).exit_code != 0) {
      state.SkipWithError("vgaterm --headless -- true failed");
      return;
    }
  }
}
BENCHMARK(BM_HeadlessTrue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// Peak resident memory of vgaterm itself (wait4 reports the waited-for process), headless, for
// a picture program whose last screen is saved as a PNG (font, renderer and encoder in use).
void BM_HeadlessPeakMemory(benchmark::State& state) {
  long peak = 0;
  const std::string shot = "/tmp/bench_vgaterm_" + std::to_string(getpid()) + ".png";
  for (auto _ : state) {
    const support::Result r =
        Spawn({kVgaterm, "--headless", "--shot", shot, "--", PROG_FADE_EXE}, Env());
    if (r.exit_code != 0) {
      state.SkipWithError("vgaterm on the fade program failed");
      return;
    }
    peak = std::max(peak, r.max_rss_kb);
  }
  std::remove(shot.c_str());
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_HeadlessPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A 20-step fade, paced at 70 Hz: about 20 / 70 s = 0.29 s plus start-up.
void BM_PacedFade(benchmark::State& state) {
  for (auto _ : state) {
    if (Spawn({kVgaterm, "--headless", "--pace", "--", PROG_FADE_EXE}, Env()).exit_code != 0) {
      state.SkipWithError("paced fade failed");
      return;
    }
  }
}
BENCHMARK(BM_PacedFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The Xvfb the window benchmarks share, 1280x1024 without a window manager.
support::Xvfb& Screen() {
  static support::Xvfb xvfb(1280, 1024);
  return xvfb;
}

// The window opened, its first frame presented, and closed again: `vgaterm -- true` in the
// window, whole process. The first frame is drawn before the program's end is handled.
void BM_WindowFirstFrame(benchmark::State& state) {
  support::Xvfb& xvfb = Screen();
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb could be started; window benchmark skipped");
    return;
  }
  // One untimed run warms the X server and the GL driver's caches.
  Spawn({kVgaterm, "--", "/bin/true"}, Env(xvfb.display()));
  for (auto _ : state) {
    if (Spawn({kVgaterm, "--", "/bin/true"}, Env(xvfb.display())).exit_code != 0) {
      state.SkipWithError("vgaterm in the window failed");
      return;
    }
  }
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// vgaterm in the window around prog_window showing `screen`, up once the window is mapped.
class WindowRun {
 public:
  WindowRun(support::Xvfb& xvfb, const char* screen)
      : process_({.argv = {kVgaterm, "--", PROG_WINDOW_EXE, screen},
                  .env = Env(xvfb.display()),
                  .clean_env = true,
                  .quiet = true}),
        xvfb_(xvfb) {
    support::ScreenRect r;
    up_ = process_.started() &&
          support::WaitUntil([&] { return process_.Ended() || xvfb.TopWindow(r); }, 10000) &&
          !process_.Ended();
  }
  ~WindowRun() {
    xvfb_.Tap("Escape");
    process_.Wait(5000);
  }
  bool up() const { return up_; }
  pid_t pid() const { return process_.pid(); }

 private:
  support::Process process_;
  support::Xvfb& xvfb_;
  bool up_ = false;
};

// From a key sent through XTest to the first frame on the X server's screen that shows what the
// program drew for it (the whole screen in another colour): 100 keys at uneven spacing, so that
// they fall on every phase of the cursor's blink.
void BM_WindowKeyToScreen(benchmark::State& state) {
  support::Xvfb& xvfb = Screen();
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb could be started; window benchmark skipped");
    return;
  }
  WindowRun run(xvfb, "flip");
  const int cx = xvfb.width() / 2, cy = xvfb.height() / 2;  // inside the window, off the cursor
  if (!run.up() || !support::WaitUntil([&] { return xvfb.Pixel(cx, cy) == 0x0000AA; }, 10000)) {
    state.SkipWithError("the window did not show the program's blue screen");
    return;
  }
  std::vector<double> ms;
  std::mt19937 rng(1);
  for (auto _ : state) {
    for (int i = 0; i < 105; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(15000 + rng() % 30000));
      const std::uint32_t before = xvfb.Pixel(cx, cy);
      const auto t0 = std::chrono::steady_clock::now();
      xvfb.Tap("space");
      // Looked at every few tens of microseconds: spinning would take a core from the X
      // server and the program, whose time is measured.
      while (xvfb.Pixel(cx, cy) == before) {
        if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2)) {
          state.SkipWithError("a key did not reach the screen within 2 s");
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
      if (i >= 5) ms.push_back(took.count());  // the first ones warm the caches
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
  state.counters["worst_ms"] = ms.back();
}
BENCHMARK(BM_WindowKeyToScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// vgaterm's own CPU (all its threads) over 10 s in the window while the program waits for a
// key: a text screen with its blinking cursor, or a picture, which has nothing that changes.
void WindowIdle(benchmark::State& state, const char* screen) {
  support::Xvfb& xvfb = Screen();
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb could be started; window benchmark skipped");
    return;
  }
  WindowRun run(xvfb, screen);
  if (!run.up()) {
    state.SkipWithError("vgaterm's window did not come up");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the start-up's work
  long long ns = 0, switches = 0;
  constexpr double kSeconds = 10;
  for (auto _ : state) {
    const long long ns0 = support::CpuNs(run.pid()), sw0 = support::ContextSwitches(run.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    ns = support::CpuNs(run.pid()) - ns0;
    switches = support::ContextSwitches(run.pid()) - sw0;
  }
  state.counters["cpu_percent"] = static_cast<double>(ns) / (kSeconds * 1e9) * 100;
  state.counters["wakeups_per_s"] = static_cast<double>(switches) / kSeconds;
}
void BM_WindowIdleText(benchmark::State& state) { WindowIdle(state, "text"); }
void BM_WindowIdlePicture(benchmark::State& state) { WindowIdle(state, "picture"); }
BENCHMARK(BM_WindowIdleText)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowIdlePicture)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
