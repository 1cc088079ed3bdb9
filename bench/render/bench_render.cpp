// Frame render times: a full text screen (80x25 cells to 720x400; 40x25 to 360x400; mode 7 with
// its underlines) and a picture (320x200).
#include <benchmark/benchmark.h>

#include <random>

#include "pc/adapter/render.h"

namespace {

// The font vgaterm draws with (the ROM font, else the console font).
vga::Font TestFont() {
  vga::Font font;
  std::string error, note;
  if (!machine::LoadTextFont({}, font, error, note)) {
    std::mt19937 rng(1);  // no system font: random glyphs cost the same
    for (auto& g : font.glyphs)
      for (auto& r : g) r = static_cast<std::uint16_t>(rng() & 0x1FF);
  }
  return font;
}

// A screen of random cells in text mode `mode`, rendered in both blink phases in turn.
void RenderText(benchmark::State& state, int mode) {
  vga::State s;
  vga::SetMode(s, mode);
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

void BM_RenderText(benchmark::State& state) { RenderText(state, vga::kTextMode); }
BENCHMARK(BM_RenderText)->Unit(benchmark::kMicrosecond);

// The other text modes: 40 columns (half the cells), and mode 7, whose underline rule applies.
void BM_RenderTextMode(benchmark::State& state) {
  RenderText(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_RenderTextMode)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond);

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
