// Frame render times: a full text screen (80x25 cells to 720x400) and a picture (320x200).
#include <benchmark/benchmark.h>

#include <random>

#include "pc/adapter/render.h"

namespace {

vga::Font TestFont() {
  vga::Font font;
  std::string error;
  if (!machine::LoadFont(machine::DefaultFontPath(), font, error, 16)) {
    std::mt19937 rng(1);  // no system font: random glyphs cost the same
    for (auto& g : font.glyphs)
      for (auto& r : g) r = static_cast<std::uint8_t>(rng());
  }
  return font;
}

void BM_RenderText(benchmark::State& state) {
  vga::State s;
  vga::SetMode(s, vga::kTextMode);
  std::mt19937 rng(7);
  for (auto& c : s.text) c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  const vga::Font font = TestFont();
  vga::Frame f;
  bool phase = false;
  for (auto _ : state) {
    vga::Render(s, font, phase, phase, f);
    phase = !phase;
    benchmark::DoNotOptimize(f.pixels.data());
  }
}
BENCHMARK(BM_RenderText)->Unit(benchmark::kMicrosecond);

void BM_RenderPicture(benchmark::State& state) {
  vga::State s;
  vga::SetMode(s, vga::kPictureMode);
  std::mt19937 rng(9);
  for (auto& p : s.pixels) p = static_cast<std::uint8_t>(rng());
  const vga::Font font;
  vga::Frame f;
  for (auto _ : state) {
    vga::Render(s, font, true, false, f);
    benchmark::DoNotOptimize(f.pixels.data());
  }
}
BENCHMARK(BM_RenderPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
