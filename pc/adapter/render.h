// Drawing the adapter's state into pixels: text mode 720x400 (9x16 cells), picture mode
// 320x200 through the DAC. Pixels are 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/font.h"
#include "pc/adapter/vga.h"

namespace vga {

constexpr int kTextWidth = kCols * machine::kCellWidth;    // 720
constexpr int kTextHeight = kRows * machine::kCellHeight;  // 400

// The text mode's glyphs: an 8x16 font (machine::LoadFont with height 16).
using Font = machine::Font;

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
