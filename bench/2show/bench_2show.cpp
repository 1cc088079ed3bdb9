// How long the viewer takes to make one frame ready for the screen: an animation's frame must
// come well inside its delay (8 hundredths for the beacon), and the large picture's scaling
// and the reduced palette must not keep the user waiting.
#include <benchmark/benchmark.h>

#include <string>

#include "outside/2show/gifview.h"

namespace {

void Frames(benchmark::State& state, const char* file) {
  gifview::Movie movie;
  std::string error;
  if (!movie.Open(DEMO_PACK_DIR "/gifs/" + std::string(file), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  gifview::Screen screen;
  int delay = 0;
  for (auto _ : state) {
    movie.NextFrame(screen, delay);
    benchmark::DoNotOptimize(screen.pixels.data());
  }
}

void Open(benchmark::State& state, const char* file) {
  for (auto _ : state) {
    gifview::Movie movie;
    std::string error;
    bool ok = movie.Open(DEMO_PACK_DIR "/gifs/" + std::string(file), error);
    benchmark::DoNotOptimize(ok);
  }
}

BENCHMARK_CAPTURE(Frames, animated_beacon, "beacon.gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frames, scaled_quarry_640x480, "quarry.gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frames, median_cut_corsair, "corsair.gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Open, quarry_640x480, "quarry.gif")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
