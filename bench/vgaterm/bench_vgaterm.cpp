// vgaterm as a whole process: start-up to exit headless, peak memory, a paced fade, and the
// window's first frame under Xvfb (skipped when no Xvfb can be started).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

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
    // As on a desktop whose session bus answers at once: without an address, libdbus would
    // start dbus-launch on every run, which no desktop session does.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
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

// An Xvfb of our own for the window benchmark; empty display when none can be started.
class Xvfb {
 public:
  Xvfb() {
    for (int n = 90 + getpid() % 50; n < 200 && display_.empty(); ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      const std::string d = ":" + std::to_string(n);
      server_ = std::make_unique<support::Process>(support::Command{
          .argv = {XVFB_EXE, d, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
          .quiet = true});
      if (!server_->started()) return;
      // Up when its socket exists.
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      for (int i = 0; i < 300 && !server_->Ended(); ++i) {
        if (access(sock.c_str(), F_OK) == 0) {
          display_ = d;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (display_.empty()) server_.reset();
    }
  }
  ~Xvfb() {
    if (server_) {
      server_->Signal(SIGTERM);
      server_->Wait(-1);
    }
  }
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<support::Process> server_;
  std::string display_;
};

// The window opened, its first frame presented, and closed again: `vgaterm -- true` in the
// window, whole process. The first frame is drawn before the program's end is handled.
void BM_WindowFirstFrame(benchmark::State& state) {
  static Xvfb xvfb;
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

}  // namespace

BENCHMARK_MAIN();
