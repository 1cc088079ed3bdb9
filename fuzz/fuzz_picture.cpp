// A picture file as the menu program shows it, on the fake PC with the file the fuzzer made in
// a pack: ShowScreen, then ShowSlide of a second picture over the first. The screen and the
// DAC must then be what a plain reading of the format gives: the decoder's fast paths may
// store ahead of themselves, but never beyond what the slow rule would have left, and a slide
// leaves the earlier picture wherever it decodes nothing.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/common.h"
#include "menu/screen/screen.h"
#include "tests/fake/fake.h"

namespace {

int Field16(const std::uint8_t* p, int at) { return p[at] | (p[at + 1] << 8); }

// The decode rules one byte at a time, into a blank mode-19 screen.
void PlainDecode(const std::uint8_t* file, std::size_t size, std::uint8_t* video) {
  if (size < 12) return;
  int width = Field16(file, 8) - Field16(file, 4) + 1;
  if (width % 2 != 0) width++;
  const int height = Field16(file, 10) - Field16(file, 6) + 1;
  if (width < 1) return;
  std::size_t s = kHeaderBytes;
  for (int row = 0; row < height && row < kScreenHeight; row++) {
    // The last row of a picture that fits the screen's width runs on to the end of memory.
    const std::size_t limit = width <= kScreenWidth && row == height - 1
                                  ? static_cast<std::size_t>(kVideoBytes)
                                  : static_cast<std::size_t>(kScreenWidth) * (row + 1);
    std::size_t d = static_cast<std::size_t>(kScreenWidth) * row;
    const std::size_t end = d + static_cast<std::size_t>(width);
    while (d < end) {
      if (s >= size) return;
      const std::uint8_t b = file[s++];
      std::size_t n = 1;
      std::uint8_t c = b;
      if (b >= 192) {
        if (s >= size) return;
        c = file[s++];
        n = b - 192u;
      }
      for (std::size_t k = 0; k < n; k++) {
        if (d + k < limit) video[d + k] = c;
      }
      d += n;
    }
  }
}

[[noreturn]] void Fail(const char* what, std::size_t at) {
  fuzzing::Fail("picture", std::string(what) + " differs at " + std::to_string(at));
}

// Shows the file (ShowScreen on a blank screen, or ShowSlide over what `expected` holds) and
// checks the screen and the DAC against the plain reading, which it applies to `expected`.
void ShowAndCheck(const fake::Pack& pack, const std::uint8_t* data, std::size_t size,
                  bool slide, std::uint8_t* expected) {
  pack.Write("menufile/fuzz.vrn", std::string_view(reinterpret_cast<const char*>(data), size));
  if (slide) {
    ShowSlide("menufile\\fuzz");
  } else {
    ShowScreen("menufile\\fuzz");
    std::memset(expected, 0, kVideoBytes);
  }
  const fake::State& pc = fake::Pc();
  if (pc.mode != 19) Fail("mode", 0);
  const std::size_t read = size < kPictureReadBytes ? size : kPictureReadBytes;
  if (PictureSize != read) Fail("bytes read", PictureSize);
  PlainDecode(data, read, expected);
  for (std::size_t i = 0; i < kVideoBytes; i++) {
    if (pc.video[i] != expected[i]) Fail(slide ? "slide pixel" : "pixel", i);
  }
  for (std::size_t i = 0; i < kPaletteBytes; i++) {
    const std::uint8_t want = read >= kPaletteBytes ? data[read - kPaletteBytes + i] >> 2 : 0;
    if (pc.dac.colours[i] != want) Fail("DAC component", i);
  }
}

}  // namespace

// The whole input as a picture on a blank screen, then its second half as a slide over it
// (only the bytes it decodes may change; the rest of the first picture stays).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fake::Pack pack;  // current directory for the whole run
  static std::uint8_t expected[kVideoBytes];
  fake::Reset();
  PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
  PictureSize = 0;
  ShowAndCheck(pack, data, size, false, expected);
  ShowAndCheck(pack, data + size / 2, size - size / 2, true, expected);
  return 0;
}
