// What a recording costs:
// - the encoding thread's work for one refresh at 960x720 (render, scale, convert, encode,
//   write), for changed screens of two kinds and a repeated one, in .mkv and .mp4; the real time
//   is what must stay under a refresh for the thread to keep up, the CPU time (all the
//   encoders' threads) what it costs;
// - vgaterm's CPU, headless and paced, while it records galvero's slide show (every refresh a
//   new picture or palette, the worst a pack shows), and the frames it dropped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/bench_pictures.h"
#include "pc/adapter/render.h"
#include "pc/record/encoder.h"
#include "pc/runtime/font.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/vgaterm.h"

namespace {

namespace fs = std::filesystem;

enum class Picture { kFlat, kPhoto };

// A menu-like picture of a few flat areas and bands, or a photo-like one (short runs, about 250
// colours), with its palette turned by one entry a refresh when `changed`: every pixel changes,
// as in a fade or a new slide. Not changed: the same screen again.
void BM_EncodeFrame(benchmark::State& state, const char* file, Picture picture, bool changed) {
  support::ScratchDir dir("bench_record");
  vgaterm::record::Encoder encoder;
  std::string error;
  const vga::Font* font = vgaterm::SharedFont(error);
  if (!font || !encoder.Create(dir / file, error) || !encoder.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  vga::State s;
  vga::SetMode(s, vga::kPictureMode);
  if (picture == Picture::kPhoto) {
    const std::vector<std::uint8_t> pixels = benchpics::PhotoPixels();
    std::copy(pixels.begin(), pixels.end(), s.pixels.begin());
  } else {
    for (int y = 0; y < vga::kHeight; ++y)
      for (int x = 0; x < vga::kWidth; ++x)
        s.pixels[y * vga::kWidth + x] = y < 40         ? 200
                                        : x < 100      ? 3 + y / 25
                                        : (x / 37) % 2 ? 250
                                                       : 17;
  }
  std::mt19937 rng(5);
  for (auto& c : s.dac) {
    c = {std::uint8_t(rng() & 63), std::uint8_t(rng() & 63), std::uint8_t(rng() & 63)};
  }
  vga::Frame native;
  vga::Render(s, *font, true, false, native);
  if (!encoder.Refresh(&native, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    bool ok;
    if (changed) {
      std::rotate(s.dac.begin(), s.dac.begin() + 1, s.dac.end());
      vga::Render(s, *font, true, false, native);
      ok = encoder.Refresh(&native, error);
    } else {
      ok = encoder.Refresh(nullptr, error);
    }
    if (!ok) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  if (!encoder.Finish(error)) state.SkipWithError(error.c_str());
}
#define ENCODE(name, file, picture, changed)                               \
  BENCHMARK_CAPTURE(BM_EncodeFrame, name, file, Picture::picture, changed) \
      ->Unit(benchmark::kMillisecond)                                      \
      ->UseRealTime()                                                      \
      ->MeasureProcessCPUTime()
ENCODE(mkv_flat_changed, "x.mkv", kFlat, true);
ENCODE(mkv_photo_changed, "x.mkv", kPhoto, true);
ENCODE(mkv_flat_repeated, "x.mkv", kFlat, false);
ENCODE(mp4_flat_changed, "x.mp4", kFlat, true);
ENCODE(mp4_photo_changed, "x.mp4", kPhoto, true);
ENCODE(mp4_flat_repeated, "x.mp4", kFlat, false);

// galvero idle at its main menu starts its slide show 20 s after the menu came; vgaterm's CPU
// is taken over 15 s of it, and the frames dropped over the whole recording.
void BM_RecordSlideShow(benchmark::State& state, const char* file) {
  support::ScratchDir scratch("bench_record");
  fs::copy(DEMO_PACK_DIR, scratch / "pack", fs::copy_options::recursive);
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {GALVERO_EXE};
  h.script = "mode 19 60\nkey esc\nquiet 1 60\nwait 40\nkey esc\nquiet 1 60\nkey 5 esc\n";
  h.script_file = scratch / "script";
  h.options = {"--pace", "--record", scratch / file};
  h.timeout_s = 30;
  h.run.cwd = scratch / "pack";
  h.run.err_file = scratch / "err.txt";
  const double from_s = 25, for_s = 15;
  for (auto _ : state) {
    support::Process term(support::HeadlessCommand(h));
    std::this_thread::sleep_for(std::chrono::duration<double>(from_s));
    const long ticks0 = support::CpuTicks(term.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(for_s));
    const long ticks1 = support::CpuTicks(term.pid());
    const int code = term.Wait(-1).exit_code;
    const std::string err = support::ReadFile(scratch / "err.txt");
    std::smatch m;
    if (code != 0 || ticks0 < 0 || ticks1 < 0 ||
        !std::regex_search(err, m,
                           std::regex(R"(: (\d+) frames \(.*?\)(, (\d+) of them dropped)?)"))) {
      state.SkipWithError(("the recording failed: " + err).c_str());
      return;
    }
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    state.counters["cpu_pct"] = 100.0 * static_cast<double>(ticks1 - ticks0) / hz / for_s;
    state.counters["frames"] = std::stod(m[1]);
    state.counters["dropped"] = m[3].matched ? std::stod(m[3]) : 0;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(scratch / file)) / 1e6;
  }
}
BENCHMARK_CAPTURE(BM_RecordSlideShow, mp4, "slides.mp4")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RecordSlideShow, mkv, "slides.mkv")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
