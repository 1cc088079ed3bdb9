// Drawing the adapter's state into pixels: text mode 720x400 (9x16 cells), picture mode
// 320x200 through the DAC. Pixels are 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/vga.h"

namespace vga {

constexpr int kTextWidth = kCols * 9;   // 720
constexpr int kTextHeight = kRows * 16; // 400

// The 256 glyphs of an 8x16 font, 16 bytes each, top row first, bit 7 the leftmost pixel.
struct Font {
  std::uint8_t glyphs[256][16] = {};
};

// Loads a PSF1 or PSF2 font (optionally gzip-compressed) with 8x16 glyphs and at least 256 of
// them. Returns false with `error` set on failure.
bool LoadFont(const std::string& path, Font& font, std::string& error);

// The VGA font vgaterm uses: console-data's default8x16.psf.gz.
const char* DefaultFontPath();

struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // width * height
};

// Renders what the screen shows now. `blink_on` is the blink phase: cells with attribute bit 7
// hide their glyph when false; the cursor shows when `cursor_on` (text mode only).
void Render(const State& s, const Font& font, bool blink_on, bool cursor_on, Frame& out);

// Writes an RGB PNG. Returns false with `error` set on failure.
bool SavePng(const std::string& path, const Frame& frame, std::string& error);

}  // namespace vga
