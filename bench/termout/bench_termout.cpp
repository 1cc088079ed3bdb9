// The terminal output's cost on the test picture (tests/support/pattern.h: every pixel differs
// from its neighbours, the worst case for every encoder): bytes written for one whole picture
// and for one fade step (every DAC entry a step darker) at 80x25 and 200x60 cells, whole
// pictures a second written through a pty whose other end a thread drains, as a terminal
// would, and vgaterm itself on a pty showing a slide show of 60 pictures (paced at the 70 Hz
// refresh, as the window is).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pc/terminal/termout.h"
#include "tests/support/vga_pattern.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"

namespace {

using vgaterm::term::Caps;
using vgaterm::term::Graphics;
using vgaterm::term::Screen;
using vgaterm::term::Size;

void FadeStep(vga::State& s) {
  for (auto& e : s.dac) {
    e.r = e.r ? e.r - 1 : 0;
    e.g = e.g ? e.g - 1 : 0;
    e.b = e.b ? e.b - 1 : 0;
  }
  ++s.version;
}

// Terminal pixel sizes as a terminal with 8x16 cells reports them.
Size Cells(int cols, int rows) { return Size{cols, rows, cols * 8, rows * 16}; }

Caps CapsFor(int graphics) {
  return Caps{static_cast<Graphics>(graphics), true, true};
}

void Label(benchmark::State& state) {
  const Size size = Cells(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  state.SetLabel(std::string(vgaterm::term::GraphicsName(static_cast<Graphics>(state.range(0)))) +
                 " " + std::to_string(size.cols) + "x" + std::to_string(size.rows));
}

// One whole picture on a freshly cleared terminal.
void BM_PictureBytes(benchmark::State& state) {
  static vga::State s;
  support::pattern::Fill(s, 0);
  const Size size = Cells(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  std::string out;
  for (auto _ : state) {
    Screen screen(CapsFor(static_cast<int>(state.range(0))));
    out.clear();
    screen.Draw(s, size, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  Label(state);
}

// One step of a fade over a picture already shown.
void BM_FadeStepBytes(benchmark::State& state) {
  static vga::State s;
  const Size size = Cells(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    support::pattern::Fill(s, 0);
    Screen screen(CapsFor(static_cast<int>(state.range(0))));
    std::string out;
    screen.Draw(s, size, out);
    FadeStep(s);
    out.clear();
    state.ResumeTiming();
    screen.Draw(s, size, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  Label(state);
}

// A slide show as fast as the pty takes it: a new picture each frame, encoded and written.
void BM_SlideShowOverPty(benchmark::State& state) {
  support::Pty pty;
  pty.MakeRaw();
  const int master = pty.master(), slave = pty.slave();
  std::atomic<bool> done{false};
  std::thread drain([&] {
    char buf[65536];
    while (!done) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && read(master, buf, sizeof buf) <= 0) return;
    }
  });
  static vga::State pics[2];
  support::pattern::Fill(pics[0], 0);
  support::pattern::Fill(pics[1], 37);
  const Size size = Cells(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  Screen screen(CapsFor(static_cast<int>(state.range(0))));
  std::string out;
  std::size_t bytes = 0;
  int frame = 0;
  for (auto _ : state) {
    vga::State& s = pics[frame++ & 1];
    s.version += 2;
    out.clear();
    screen.Draw(s, size, out);
    for (std::size_t pos = 0; pos < out.size();) {
      const ssize_t n = write(slave, out.data() + pos, out.size() - pos);
      if (n <= 0) break;
      pos += static_cast<std::size_t>(n);
    }
    bytes += out.size();
  }
  done = true;
  drain.join();
  state.SetItemsProcessed(state.iterations());  // pictures: items_per_second is frames/s
  const auto frames = std::max<std::int64_t>(1, state.iterations());
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  Label(state);
}

// vgaterm --output terminal around the slide program, the benchmark as its terminal (answering
// that it has synchronized output, so each frame drawn is counted by its opening sequence).
void BM_SlideShowVgaterm(benchmark::State& state) {
  const Graphics g = static_cast<Graphics>(state.range(0));
  double frames = 0, seconds = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    support::Pty pty(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), 8, 16);
    const auto t0 = std::chrono::steady_clock::now();
    support::Process term(
        {.argv = {VGATERM_EXE, "--output", "terminal", "--graphics",
                  vgaterm::term::GraphicsName(g), "--", PROG_SLIDES_EXE},
         .env = {"COLORTERM=truecolor"},
         .unset = {"TMUX", "DISPLAY", "WAYLAND_DISPLAY"},
         .quiet = true,
         .terminal = &pty});
    pty.CloseSlave();
    const std::string& out = pty.output();
    bool answered = false;
    // Until EIO (vgaterm and the program are gone), or ten seconds of silence.
    for (int silent_ms = 0; silent_ms < 10000;) {
      const std::size_t had = out.size();
      if (!pty.Read(100)) break;
      silent_ms = out.size() == had ? silent_ms + 100 : 0;
      if (!answered && out.find("\x1b[c") != std::string::npos) {
        answered = true;
        if (!pty.Write("\x1b[?2026;2$y\x1b[?62;4c")) break;
      }
    }
    const int code = term.Wait(-1).exit_code;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (code != 0) {
      state.SkipWithError("vgaterm on the slide program failed");
      return;
    }
    for (std::size_t pos = 0; (pos = out.find("\x1b[?2026h", pos)) != std::string::npos; ++pos) {
      ++frames;
    }
    bytes += out.size();
  }
  state.counters["frames_per_s"] = frames / seconds;
  state.counters["pictures_per_s"] = 60.0 * static_cast<double>(state.iterations()) / seconds;
  state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
  Label(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int g : {0, 1, 2}) {
    b->Args({g, 80, 25});
    b->Args({g, 200, 60});
  }
}

BENCHMARK(BM_PictureBytes)->Apply(Sizes);
BENCHMARK(BM_FadeStepBytes)->Apply(Sizes);
BENCHMARK(BM_SlideShowOverPty)->Apply(Sizes)->UseRealTime();
BENCHMARK(BM_SlideShowVgaterm)->Apply(Sizes)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
