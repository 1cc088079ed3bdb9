// The adapter's state as the screen shows it: mode, text memory, picture memory, DAC, cursor.
// The console driver (console.h) writes it; the renderer (render.h) reads it. No SDL here.
#pragma once

#include <array>
#include <cstdint>

#include "machine/dac.h"
#include "machine/screen.h"

namespace vga {

constexpr int kCols = machine::kTextCols;  // the widest text mode's
constexpr int kRows = machine::kTextRows;
constexpr int kWidth = machine::kPictureWidth;
constexpr int kHeight = machine::kPictureHeight;
constexpr int kTextMode = machine::kTextMode;
constexpr int kMonoMode = machine::kMonoMode;
constexpr int kPictureMode = machine::kPictureMode;
using machine::IsTextMode;

// One text cell as in the VGA's text memory: character byte, then attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Rgb666 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb666&) const = default;
};

struct State {
  int mode = kTextMode;
  // The text mode's columns (machine::TextCols): 40 or 80. The text memory holds `cols` cells a
  // row, row after row, row 0 at the top, as the VGA's does; the rest of the array is unused.
  int cols = kCols;
  std::array<Cell, kCols * kRows> text{};
  std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb666, 256> dac{};
  int row = 0, col = 0;                         // cursor, 0-based, col < cols
  std::uint8_t attr = 0x07;                     // current SGR attribute
  bool wrap = true;

  // The cell at `row`, `col` of the screen.
  Cell& At(int r, int c) { return text[r * cols + c]; }
  const Cell& At(int r, int c) const { return text[r * cols + c]; }

  // Bumped on every change that can alter what the screen shows (cells, pixels, DAC, mode,
  // cursor). The renderer compares versions to draw only when something changed.
  std::uint64_t version = 0;
};

// Sets a mode as the BIOS does: blank screen, cursor home, the mode's columns and default DAC.
// A mode the adapter lacks (machine::ModeExists) shows as mode 3.
void SetMode(State& s, int mode);

// The adapter's power-on DAC for a mode: the 16 text colours (EGA layout) for the colour text
// modes, the monochrome levels for mode 7, the standard 256-colour palette for mode 19.
const std::array<Rgb666, 256>& DefaultDac(int mode);

using machine::Expand6;

}  // namespace vga
