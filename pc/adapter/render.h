// Drawing the adapter's state into pixels: the text modes at 9x16 a cell (720x400 for 80
// columns, 360x400 for 40), picture mode 320x200 through the DAC. Pixels are 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/textfont.h"
#include "pc/adapter/vga.h"

namespace vga {

constexpr int kTextHeight = kRows * machine::kCellHeight;  // 400

// The text modes' glyphs, 9x16 with their ninth column (machine::LoadTextFont).
using Font = machine::TextFont;

struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // width * height
};

// The VGA's blink timing in refreshes of the 70 Hz screen: the cursor toggles every 8,
// blinking cells every 16.
constexpr int kCursorFrames = 8;
constexpr int kBlinkFrames = 16;

struct Phases {
  bool blink_on = true, cursor_on = false;
};

// The phases refresh `refresh` (counted from the session's start) shows `s` in: the cursor in
// the text modes while the program runs; the blink only where a cell blinks, else on, so that a
// screen without blinking cells has one look.
Phases PhasesAt(const State& s, long long refresh, bool ended);

// Renders what the screen shows now. `blink_on` is the blink phase: cells with attribute bit 7
// hide their glyph (and, in mode 7, their underline) when false; the cursor shows when
// `cursor_on` (text modes only).
void Render(const State& s, const Font& font, bool blink_on, bool cursor_on, Frame& out);

// Writes an RGB PNG. Returns false with `error` set on failure.
bool SavePng(const std::string& path, const Frame& frame, std::string& error);

}  // namespace vga
