// The ROM font's glyphs as an independent rasteriser draws them: Pillow, through
// tests/support/rom_raster.py, for comparison with vgaterm's FreeType raster.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace support {

// Each glyph's 16 rows, bit 8 the leftmost pixel, bit 0 the ninth column.
struct RomRaster {
  std::uint16_t glyphs[256][16] = {};
};

// Runs the script on `font`; false with `error` set when it fails or says something else.
inline bool PillowRaster(const std::string& font, RomRaster& out, std::string& error) {
  const Result r = Run({.argv = {PYTHON3_EXE, ROM_RASTER_PY, font}});
  if (r.exit_code != 0) {
    error = "rom_raster.py failed: " + r.err;
    return false;
  }
  std::istringstream in(r.out);
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < 16; ++y) {
      unsigned v = 0;
      if (!(in >> std::hex >> v) || v > 0x1FF) {
        error = "rom_raster.py: unreadable glyph " + std::to_string(g);
        return false;
      }
      out.glyphs[g][y] = static_cast<std::uint16_t>(v);
    }
  return true;
}

// A glyph as text, '#' for a lit pixel, for failure messages.
inline std::string GlyphPicture(const std::uint16_t (&rows)[16]) {
  std::string s;
  for (std::uint16_t r : rows) {
    for (int x = 0; x < 9; ++x) s += (r & (0x100 >> x)) ? '#' : '.';
    s += '\n';
  }
  return s;
}

}  // namespace support
