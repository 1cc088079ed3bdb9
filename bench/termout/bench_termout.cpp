// The terminal output's cost on the test picture (tests/support/pattern.h: every pixel differs
// from its neighbours, the worst case for every encoder): bytes written for one whole picture
// and for one fade step (every DAC entry a step darker) at 80x25 and 200x60 cells, whole
// pictures a second written through a pty whose other end a thread drains, as a terminal
// would, and vgaterm itself on a pty showing a slide show of 60 pictures (paced at the 70 Hz
// refresh, as the window is). Then the half-block encoding of one picture with area averaging
// beside nearest sampling, vgaterm fading a picture on a pty (does each step get drawn, at the
// refresh?), the time from a key written to the terminal to the output that shows it, and
// vgaterm's CPU while its program waits for a key.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/terminal/termout.h"
#include "tests/support/files.h"
#include "tests/support/pattern.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"

namespace {

using vgaterm::term::Caps;
using vgaterm::term::Graphics;
using vgaterm::term::Sampling;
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

// One whole picture in half-blocks on a freshly cleared terminal, scaled by area averaging (1)
// or nearest sampling (0), in truecolor (1) or the 256 colours (0).
void BM_BlocksPicture(benchmark::State& state) {
  static vga::State s;
  support::pattern::Fill(s, 0);
  const auto sampling = state.range(0) ? Sampling::kArea : Sampling::kNearest;
  const Size size = Cells(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  const bool truecolor = state.range(3) != 0;
  std::string out;
  for (auto _ : state) {
    Screen screen(Caps{Graphics::kBlocks, truecolor, true}, sampling);
    out.clear();
    screen.Draw(s, size, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.SetLabel(std::string(state.range(0) ? "area" : "nearest") + " " +
                 std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                 (truecolor ? " truecolor" : " 256 colours"));
}

// vgaterm, its program and the benchmark as their terminal on a pty, which answers the
// queries as a terminal with synchronized output and (for sixel) sixel graphics would.
class TermRun {
 public:
  TermRun(const std::vector<std::string>& program, const std::string& graphics, int cols,
          int rows, int cell_w = 8, int cell_h = 16, const std::string& cwd = "")
      : pty_(cols, rows, cell_w, cell_h) {
    std::vector<std::string> argv = {VGATERM_EXE, "--output", "terminal", "--graphics",
                                     graphics, "--"};
    argv.insert(argv.end(), program.begin(), program.end());
    process_ = std::make_unique<support::Process>(
        support::Command{.argv = argv,
                         .cwd = cwd,
                         .env = {"COLORTERM=truecolor", "SDL_AUDIODRIVER=dummy"},
                         .unset = {"TMUX", "DISPLAY", "WAYLAND_DISPLAY", "COMSPEC"},
                         .quiet = true,
                         .terminal = &pty_});
    pty_.CloseSlave();
    ok_ = pty_.ReadUntil("\x1b[c", 10000) && pty_.Write("\x1b[?2026;2$y\x1b[?62;4c");
  }
  ~TermRun() {
    if (process_->started() && !process_->Ended()) {
      pty_.Write("\x1b");
      for (int i = 0; i < 50 && !process_->Ended(); ++i) pty_.Read(20);
    }
  }
  bool ok() const { return ok_; }
  support::Pty& pty() { return pty_; }
  support::Process& process() { return *process_; }
  // Reads until nothing has come for `quiet_ms` (at most 10 s); false at the end.
  bool Settle(int quiet_ms) {
    for (int waited = 0, silent = 0; silent < quiet_ms && waited < 10000; waited += 10) {
      const std::size_t had = pty_.output().size();
      if (!pty_.Read(10)) return false;
      silent = pty_.output().size() == had ? silent + 10 : 0;
    }
    return true;
  }

 private:
  support::Pty pty_;
  std::unique_ptr<support::Process> process_;
  bool ok_ = false;
};

// A 64-step fade on the test picture, paced at the refresh: the frames vgaterm draws while it
// runs, a second and per step. Keeping up is every step drawn, 70 a second.
void BM_FadeVgaterm(benchmark::State& state) {
  const Graphics g = static_cast<Graphics>(state.range(0));
  const int cols = static_cast<int>(state.range(1)), rows = static_cast<int>(state.range(2));
  const int cw = static_cast<int>(state.range(3)), ch = static_cast<int>(state.range(4));
  constexpr int kSteps = 64;  // each a change: the picture's own colours, then 63 steps darker
  double rate = 0, per_step = 0;
  for (auto _ : state) {
    TermRun run({PROG_TERM_FADE_EXE}, vgaterm::term::GraphicsName(g), cols, rows, cw, ch);
    if (!run.ok()) {
      state.SkipWithError("vgaterm did not ask the terminal");
      return;
    }
    // When each frame began to arrive.
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::string& out = run.pty().output();
    std::size_t seen = 0;
    while (run.pty().Read(100)) {
      for (std::size_t pos; (pos = out.find("\x1b[?2026h", seen)) != std::string::npos;) {
        seen = pos + 1;
        starts.push_back(std::chrono::steady_clock::now());
      }
      if (run.process().Ended()) break;
    }
    if (run.process().Wait(-1).exit_code != 0) {
      state.SkipWithError("vgaterm on the fade program failed");
      return;
    }
    // The fade's frames: after the 300 ms the picture stands, before the last frame (text mode
    // again).
    std::size_t first = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
      if (starts[i] - starts[i - 1] > std::chrono::milliseconds(200)) first = i;
    }
    if (first == 0 || starts.size() < first + 3) {
      state.SkipWithError("no fade seen after the picture");
      return;
    }
    const std::size_t last = starts.size() - 2;
    const double frames = static_cast<double>(last - first + 1);
    rate = (frames - 1) / std::chrono::duration<double>(starts[last] - starts[first]).count();
    per_step = frames / kSteps;
  }
  state.counters["frames_per_s"] = rate;
  state.counters["frames_per_step"] = per_step;
  state.SetLabel(std::string(vgaterm::term::GraphicsName(g)) + " " + std::to_string(cols) + "x" +
                 std::to_string(rows) + " cells of " + std::to_string(cw) + "x" +
                 std::to_string(ch));
}

// Key to screen: a key's bytes written to the terminal vgaterm runs in, timed to the first
// output that shows what the program made of it (text: the character at the cursor; picture:
// the whole picture in a new colour, in half-blocks). 100 keys, 15 to 37 ms apart so they come
// at every point of the refresh. Median and worst.
void BM_KeyToScreen(benchmark::State& state) {
  const bool picture = state.range(0) != 0;
  constexpr int kKeys = 100;
  std::vector<double> ms;
  for (auto _ : state) {
    TermRun run({PROG_KEYS_EXE, picture ? "picture" : "text"}, "blocks", 80, 25);
    if (!run.ok() || !run.Settle(300)) {
      state.SkipWithError("vgaterm on the key program did not start");
      return;
    }
    const auto& dac = vga::DefaultDac(vga::kPictureMode);
    ms.clear();
    for (int i = 0; i < kKeys; ++i) {
      const char key = i % 2 ? 'x' : 'z';
      std::string shows(1, key);  // no escape sequence of the output has an x or a z
      if (picture) {
        const auto& c = dac[static_cast<std::uint8_t>(key)];
        char sgr[40];
        std::snprintf(sgr, sizeof sgr, "48;2;%d;%d;%dm", vga::Expand6(c.r), vga::Expand6(c.g),
                      vga::Expand6(c.b));
        shows = sgr;
      }
      run.pty().output().clear();
      const auto t0 = std::chrono::steady_clock::now();
      if (!run.pty().Write(std::string(1, key))) break;
      bool shown = false;
      while (!shown && run.pty().Read(1000)) {
        shown = run.pty().output().find(shows) != std::string::npos;
        if (!shown && std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2)) break;
      }
      if (!shown) {
        state.SkipWithError("a key was not shown within 2 s");
        return;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(15 + (i * 37) % 23));
      if (!run.pty().Drain()) break;
    }
    if (ms.size() != kKeys) {
      state.SkipWithError("vgaterm ended before the last key");
      return;
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = (ms[kKeys / 2 - 1] + ms[kKeys / 2]) / 2;
  state.counters["worst_ms"] = ms.back();
  state.SetLabel(picture ? "picture, half-blocks 80x25" : "text 80x25");
}

// vgaterm's CPU while its program waits for a key, over 5 s: vorn on its first page (text
// mode, the cursor blinking), galvero at the demo pack's main menu (a picture, in half-blocks),
// well before its slide show starts.
void BM_IdleCpu(benchmark::State& state) {
  const bool picture = state.range(0) != 0;
  double percent = 0;
  for (auto _ : state) {
    support::ScratchDir dir("bench-idle");
    std::filesystem::copy(DEMO_PACK_DIR, dir / "pack", std::filesystem::copy_options::recursive);
    TermRun run({picture ? GALVERO_EXE : VORN_EXE}, "blocks", 80, 25, 8, 16, dir / "pack");
    if (!run.ok() || !run.Settle(500)) {
      state.SkipWithError("vgaterm did not start");
      return;
    }
    if (picture) {
      // Past the opening to the menu, faded in.
      run.pty().Write("\x1b");
      run.Settle(1500);
    }
    const pid_t pid = run.process().pid();
    const auto cpu0 = support::CpuTime(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const auto cpu1 = support::CpuTime(pid);
    const auto t1 = std::chrono::steady_clock::now();
    run.pty().Drain();
    if (cpu0.count() < 0 || cpu1.count() < 0 || run.process().Ended()) {
      state.SkipWithError("vgaterm ended while idle");
      return;
    }
    percent = 100.0 * std::chrono::duration<double>(cpu1 - cpu0).count() /
              std::chrono::duration<double>(t1 - t0).count();
  }
  state.counters["cpu_percent"] = percent;
  state.SetLabel(picture ? "galvero's main menu, half-blocks" : "vorn's first page, text");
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
BENCHMARK(BM_BlocksPicture)->ArgsProduct({{1, 0}, {80}, {25}, {1, 0}})
    ->ArgsProduct({{1, 0}, {200}, {60}, {1, 0}});
// Half-blocks at both sizes; sixel in a terminal of small cells, where its picture is smaller
// than the adapter's and so averaged.
BENCHMARK(BM_FadeVgaterm)->Args({0, 80, 25, 8, 16})->Args({0, 200, 60, 8, 16})
    ->Args({1, 80, 25, 4, 8})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KeyToScreen)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
