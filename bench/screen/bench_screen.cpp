// Decoding a 320x200 .vrn into video memory (palette included) against SDL_image loading the
// same file from memory, on three pictures.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstring>

#include "tests/support/bench_pictures.h"
#include "menu/screen/screen.h"
#include "tests/fake/fake.h"

namespace {

const std::string& Picture(int which) {
  static const std::string pics[] = {benchpics::Photo(), benchpics::Flat(), benchpics::Worst()};
  return pics[which];
}
const char* kNames[] = {"photo", "flat", "worst"};

void BM_VrnDecode(benchmark::State& state) {
  const std::string& file = Picture(static_cast<int>(state.range(0)));
  fake::Reset();
  PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
  for (auto _ : state) {
    // The file's bytes as one read would leave them, then palette and pixels.
    std::memcpy(PictureBuffer, file.data(), file.size());
    PictureSize = static_cast<std::uint16_t>(file.size());
    ExtractPictureColours();
    SetPalette(Palette);
    DrawPicture(0, 0, PictureBuffer);
    benchmark::DoNotOptimize(fake::Pc().video[63999]);
    fake::Pc().log.clear();  // the fake's record of the palette write
  }
  state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(file.size()) +
                 " bytes");
}

void BM_SdlImageLoad(benchmark::State& state) {
  const std::string& file = Picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    SDL_Surface* s = IMG_Load_RW(rw, 1);
    if (s == nullptr || s->w != 320 || s->h != 200) {
      state.SkipWithError("SDL_image could not load the picture");
      break;
    }
    benchmark::DoNotOptimize(s->pixels);
    SDL_FreeSurface(s);
  }
  state.SetLabel(kNames[state.range(0)]);
}

void BM_MemcpyOfTheFile(benchmark::State& state) {
  const std::string& file = Picture(static_cast<int>(state.range(0)));
  static std::uint8_t dest[65536];
  for (auto _ : state) {
    std::memcpy(dest, file.data(), file.size());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kNames[state.range(0)]);
}

// The pixels alone.
void BM_DrawPictureOnly(benchmark::State& state) {
  const std::string& file = Picture(static_cast<int>(state.range(0)));
  fake::Reset();
  PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
  std::memcpy(PictureBuffer, file.data(), file.size());
  PictureSize = static_cast<std::uint16_t>(file.size());
  for (auto _ : state) {
    DrawPicture(0, 0, PictureBuffer);
    benchmark::DoNotOptimize(fake::Pc().video[63999]);
  }
  state.SetLabel(kNames[state.range(0)]);
}

// The palette part alone: 768 DAC port writes into the fake PC.
void BM_SetPalette(benchmark::State& state) {
  fake::Reset();
  for (auto _ : state) {
    SetPalette(Palette);
    fake::Pc().log.clear();
  }
}

BENCHMARK(BM_VrnDecode)->DenseRange(0, 2);
BENCHMARK(BM_DrawPictureOnly)->DenseRange(0, 2);
BENCHMARK(BM_SetPalette);
BENCHMARK(BM_SdlImageLoad)->DenseRange(0, 2);
BENCHMARK(BM_MemcpyOfTheFile)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
