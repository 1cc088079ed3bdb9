// The console font loading (vgaterm's fallback font, the pack builder's): a PSF1 or PSF2 file,
// plain or gzip-compressed, that the fuzzer made. It must be taken whole or refused with a
// reason; a refused one leaves the glyphs as they were.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/common.h"
#include "machine/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::ScratchPath("font.psf");
  fuzzing::WriteFile(path, data, size);
  machine::Font font, before;
  std::memset(font.glyphs, 0xA5, sizeof font.glyphs);
  std::memset(before.glyphs, 0xA5, sizeof before.glyphs);
  std::string error;
  if (!machine::LoadFont(path, font, error, 16)) {
    if (error.empty() || std::memcmp(font.glyphs, before.glyphs, sizeof font.glyphs) != 0) {
      fuzzing::Fail("font", "refused without a reason, or changed on refusal");
    }
  }
  return 0;
}
