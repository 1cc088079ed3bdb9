// Both ends of the console byte stream at once: the program's side (video memory, the DAC
// ports, mode sets, syncs) driven by operations the fuzzer chose, its stream fed to vgaterm's
// console driver. After the last sync vgaterm must hold exactly what the program drew: the
// same mode, the same picture bytes and the same 256 colours. The same operations again from a
// program without vgaterm's key must draw nothing: its commands, mode sets included, are text,
// which never sets a pixel or a colour (its bytes may happen to spell an ANSI mode set, which
// blanks the picture and loads the mode's own colours).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/common.h"
#include "pc/adapter/console.h"
#include "platform/screen.h"

namespace {

namespace pi = platform_internal;

[[noreturn]] void Fail(const char* what) { fuzzing::Fail("stream", what); }

struct Input {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t Next() {
    if (left == 0) return 0;
    left--;
    return *p++;
  }
};

void Run(const std::uint8_t* data, std::size_t size, bool keyed) {
  constexpr char kKey[] = "0123456789abcdef";
  auto program = std::make_unique<pi::Screen>();
  auto adapter = std::make_unique<vga::State>();
  if (keyed) program->key = kKey;
  vga::SetMode(*adapter, vga::kTextMode);  // as vgaterm starts
  vga::Console console(*adapter, kKey);
  std::string out;
  int mode = 3;
  pi::ScreenSetMode(*program, 3, out);

  Input in{data, size};
  while (in.left > 0) {
    switch (in.Next() % 7) {
      case 0: {  // drawing
        const std::size_t at = (in.Next() | (in.Next() << 8u)) % kVideoBytes;
        const std::size_t n = 1u + in.Next();
        for (std::size_t k = 0; k < n && at + k < kVideoBytes; k++) {
          program->memory[at + k] = in.Next();
        }
        break;
      }
      case 1:
        pi::ScreenOutPort(*program, kDacWriteIndex, in.Next(), out);
        break;
      case 2:
        pi::ScreenOutPort(*program, kDacData, in.Next(), out);
        break;
      case 3:  // reading colours back
        pi::ScreenOutPort(*program, kDacReadIndex, in.Next(), out);
        for (int k = in.Next() % 8; k > 0; k--) pi::ScreenInPort(*program, kDacData);
        break;
      case 4:
        pi::ScreenSync(*program, out);
        break;
      case 5: {
        const std::uint8_t m = in.Next() % 21;
        pi::ScreenSetMode(*program, m, out);
        if (machine::ModeExists(m)) mode = m;
        break;
      }
      default:
        pi::ScreenFlushVideo(*program, out);
        break;
    }
  }
  pi::ScreenSync(*program, out);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
  if (console.Write(bytes, out.size()) != out.size()) Fail("the stream was not all taken");

  if (!keyed) {
    for (std::uint8_t px : adapter->pixels) {
      if (px != 0) Fail("a command without the key drew");
    }
    if (adapter->dac != vga::DefaultDac(adapter->mode)) Fail("a command without the key set a colour");
    return;
  }
  if (adapter->mode != mode) Fail("mode differs");
  if (std::memcmp(adapter->pixels.data(), program->memory, kVideoBytes) != 0) {
    Fail("picture differs");
  }
  for (int i = 0; i < 256; i++) {
    const vga::Rgb666& c = adapter->dac[i];
    const std::uint8_t* want = &program->dac.colours[3 * i];
    if (c.r != want[0] || c.g != want[1] || c.b != want[2]) Fail("colour differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run(data, size, true);
  Run(data, size, false);
  return 0;
}
