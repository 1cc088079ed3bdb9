// The VGA's character glyphs: PSF1 and PSF2 console fonts, plain or gzip-compressed, as both
// vgaterm's renderer and the pack builder draw text with them.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

// The 256 glyphs of an 8-pixel-wide font in CP437 order, `height` rows each (at most 32), top
// row first, bit 7 the leftmost pixel.
struct Font {
  // First and aligned, so no glyph straddles a cache line: the text renderer reads a row of
  // every glyph on the screen for each scanline.
  alignas(64) std::uint8_t glyphs[256][32] = {};
  int height = 0;
};

// Loads a font whose glyphs are 8 pixels wide and, when `height` is not 0, that many rows high.
// Returns false with `error` (naming the file) set and `font` untouched on failure.
bool LoadFont(const std::string& path, Font& font, std::string& error, int height = 0);

// The VGA's 8x16 font as the build found it (the CMake setting VGA_FONT).
const char* DefaultFontPath();

}  // namespace machine
