// galvero-pack check's judgement of a picture file. Whatever the bytes, it ends; and what it
// passes shows whole: read by the decode rules one byte at a time, the pixel data ahead of the
// palette makes exactly 200 rows of 320, no run crossing a row's end, within what the menu
// reads, the palette marked at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "menu/screen/screen.h"
#include "platform/platform.h"
#include "packtool/check.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  fuzzing::Fail("packpicture", std::string("passed ") + what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t read = size < kPictureReadBytes ? size : kPictureReadBytes;
  const std::vector<std::uint8_t> first(data, data + read);
  if (!packtool::PictureProblem(first, size).empty()) return 0;
  if (size > kPictureReadBytes || size < kHeaderBytes + 1 + kPaletteBytes) Fail("a size");
  const std::size_t end = size - kPaletteBytes - 1;
  if (data[end] != 12) Fail("no palette mark");
  if ((data[8] | data[9] << 8) - (data[4] | data[5] << 8) + 1 < kScreenWidth - 1) Fail("a width");
  std::size_t s = kHeaderBytes;
  for (int row = 0; row < kScreenHeight; row++) {
    int x = 0;
    while (x < kScreenWidth) {
      if (s >= end) Fail("a short picture");
      const std::uint8_t b = data[s++];
      if (b >= 192) {
        if (s >= end) Fail("a run without its colour");
        s++;
        x += b - 192;
      } else {
        x++;
      }
    }
    if (x != kScreenWidth) Fail("a run across a row's end");
  }
  if (s != end) Fail("pixels left over");
  return 0;
}
