// One frame scaled into a 1920x1440 window: the 720x400 text frame and the 320x200 picture,
// sharp (whole multiples, then linear), integer and nearest; and through SDL's software
// renderer, sharp (a target texture at the whole multiple, then a linear copy) and nearest (a
// straight copy, as vgaterm's window drew before it scaled by itself).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pc/adapter/scale.h"

namespace {

constexpr int kWinW = 1920, kWinH = 1440;

struct Source {
  int w, h;
};
constexpr Source kSources[] = {{720, 400}, {320, 200}};

std::vector<std::uint32_t> Frame(int w, int h) {
  std::vector<std::uint32_t> f(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(3);
  for (auto& p : f) p = 0xFF000000u | (rng() & 0xFFFFFFu);
  return f;
}

void BM_Scale(benchmark::State& state, int source, vgaterm::ScaleMode mode) {
  const Source src = kSources[source];
  const std::vector<std::uint32_t> frame = Frame(src.w, src.h);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(kWinW) * kWinH);
  vgaterm::Scaler scaler;
  const vgaterm::Fit fit = vgaterm::FitFrame(src.w, src.h, kWinW, kWinH, mode);
  scaler.Prepare(src.w, src.h, fit, mode);
  for (auto _ : state) {
    scaler.Draw(frame.data(), src.w, window.data(), kWinW, fit.rect);
    benchmark::DoNotOptimize(window.data());
  }
}
using vgaterm::ScaleMode;
BENCHMARK_CAPTURE(BM_Scale, text_sharp, 0, ScaleMode::kSharp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, text_integer, 0, ScaleMode::kInteger)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, text_nearest, 0, ScaleMode::kNearest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, picture_sharp, 1, ScaleMode::kSharp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, picture_integer, 1, ScaleMode::kInteger)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, picture_nearest, 1, ScaleMode::kNearest)
    ->Unit(benchmark::kMillisecond);

// SDL's software renderer into a window-sized surface. Sharp: the frame's texture copied at
// the whole multiple into a target texture, that copied linearly into the 4:3 rectangle.
// Nearest: the frame's texture copied straight into it.
void BM_Sdl(benchmark::State& state, int source, bool sharp) {
  const Source src = kSources[source];
  const vgaterm::Fit fit =
      vgaterm::FitFrame(src.w, src.h, kWinW, kWinH, vgaterm::ScaleMode::kSharp);
  SDL_Surface* window =
      SDL_CreateRGBSurfaceWithFormat(0, kWinW, kWinH, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = window ? SDL_CreateSoftwareRenderer(window) : nullptr;
  SDL_Texture* frame = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, src.w, src.h)
                         : nullptr;
  SDL_Texture* big = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           src.w * fit.factor_x, src.h * fit.factor_y)
                       : nullptr;
  if (!frame || !big) {
    state.SkipWithError(SDL_GetError());
  } else {
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(big, SDL_ScaleModeLinear);
    const std::vector<std::uint32_t> pixels = Frame(src.w, src.h);
    const SDL_Rect dst{fit.rect.x, fit.rect.y, fit.rect.w, fit.rect.h};
    for (auto _ : state) {
      SDL_UpdateTexture(frame, nullptr, pixels.data(), src.w * 4);
      if (sharp) {
        SDL_SetRenderTarget(r, big);
        SDL_RenderCopy(r, frame, nullptr, nullptr);
        SDL_SetRenderTarget(r, nullptr);
      }
      SDL_RenderCopy(r, sharp ? big : frame, nullptr, &dst);
      SDL_RenderFlush(r);
      benchmark::DoNotOptimize(window->pixels);
    }
  }
  if (big) SDL_DestroyTexture(big);
  if (frame) SDL_DestroyTexture(frame);
  if (r) SDL_DestroyRenderer(r);
  if (window) SDL_FreeSurface(window);
}
BENCHMARK_CAPTURE(BM_Sdl, text_sharp, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sdl, text_nearest, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sdl, picture_sharp, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sdl, picture_nearest, 1, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
