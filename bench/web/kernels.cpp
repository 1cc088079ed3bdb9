// The page's hot code, the same C++ built natively and for WebAssembly, timed alike so that
// bench_web can set the page's figures (in Chromium) against the native build's:
//   decode       galvero's picture decoder: a .vrn's palette into the DAC, its pixels into
//                video memory (ExtractPictureColours, SetPalette, DrawPicture)
//   showscreen   ShowScreen's work past the file read: the mode set, the decode, the platform's
//                stream of it (docs/protocol.md) and the console driver taking that stream
//   console      the console driver on the ANSI art stream, in 4 KiB writes
// Each prints one line, "kernel NAME NS", the nanoseconds of one round (the mean over at least
// half a second of rounds).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "menu/screen/screen.h"
#include "pc/adapter/console.h"
#include "pc/adapter/vga.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "tests/support/bench_art.h"
#include "tests/support/bench_pictures.h"

namespace {

// The program's side of the adapter, as the platform keeps it (platform/console.cpp), with
// its stream kept in memory instead of written to the console.
platform_internal::Screen g_screen;
std::string g_stream;

constexpr char kKey[] = "0123456789abcdef";

template <typename Round>
void Time(const char* name, Round round) {
  using Clock = std::chrono::steady_clock;
  round();  // warm
  long rounds = 0;
  const Clock::time_point start = Clock::now();
  Clock::duration took{};
  do {
    round();
    ++rounds;
    took = Clock::now() - start;
  } while (took < std::chrono::milliseconds(500));
  const double ns = std::chrono::duration<double, std::nano>(took).count() / rounds;
  std::printf("kernel %s %.1f\n", name, ns);
  std::fflush(stdout);
}

void Decode(const std::string& file) {
  std::memcpy(PictureBuffer, file.data(), file.size());
  PictureSize = static_cast<std::uint16_t>(file.size());
  ExtractPictureColours();
  SetPalette(Palette);
  DrawPicture(0, 0, PictureBuffer);
}

}  // namespace

// What picture.cpp takes from the platform: the video memory and the DAC's ports, as the
// platform has them, and a mode set as the platform streams it.
std::uint8_t* VideoMemory() { return g_screen.memory; }
void OutPort(std::uint16_t port, std::uint8_t value) {
  platform_internal::ScreenOutPort(g_screen, port, value, g_stream);
}
void SetVideoMode(std::uint8_t mode) { platform_internal::ScreenSetMode(g_screen, mode, g_stream); }
// The pictures come in memory here: LoadPicture, the one user of these, is not called.
int FileOpen(DosFile&, std::string_view, FileMode) { std::abort(); }
int FileRead(DosFile&, void*, std::size_t, std::size_t&) { std::abort(); }
int FileClose(DosFile&) { std::abort(); }
void RunError(int) { std::abort(); }

int main() {
  g_screen.key = kKey;
  platform_internal::ScreenResetDac(g_screen, 3);
  static std::uint8_t buffer[kPictureBufferBytes];
  PictureBuffer = buffer;
  const std::string photo = benchpics::Photo();

  Time("decode", [&] {
    Decode(photo);
    g_stream.clear();
  });

  vga::State state;
  vga::Console console(state, kKey);
  bool right = true;
  Time("showscreen", [&] {
    SetVideoMode(19);
    Decode(photo);
    platform_internal::ScreenSync(g_screen, g_stream);
    console.Write(reinterpret_cast<const std::uint8_t*>(g_stream.data()), g_stream.size());
    g_stream.clear();
  });
  // What the console holds must be the picture, or the figure means nothing.
  const std::vector<std::uint8_t> want = benchpics::PhotoPixels();
  right = state.mode == 19 && std::equal(want.begin(), want.end(), state.pixels.begin());

  const std::string art = benchart::MakeArtStream();
  vga::State text;
  vga::SetMode(text, vga::kTextMode);
  vga::Console art_console(text);
  const auto* data = reinterpret_cast<const std::uint8_t*>(art.data());
  Time("console", [&] {
    for (std::size_t pos = 0; pos < art.size(); pos += 4096)
      art_console.Write(data + pos, std::min<std::size_t>(4096, art.size() - pos));
  });
  if (!right) {
    std::printf("kernels: the console does not hold the picture\n");
    return 1;
  }
  std::printf("kernels done\n");
  return 0;
}
