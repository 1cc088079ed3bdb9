// The 16 text colours as the attribute byte numbers them (bits 0-2 blue, green, red; bit 3
// bright), ANSI's order of the same eight (red, green, yellow, blue, ... from 1), and mode 7's
// underline.
#pragma once

#include <cstdint>

namespace machine {

// ANSI colour n (SGR 30+n / 40+n) is VGA colour kAnsiToVga[n]. The two orders swap red and
// blue, so the same table also takes a VGA colour to its ANSI number.
inline constexpr std::uint8_t kAnsiToVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int VgaToAnsi(int vga_colour) { return kAnsiToVga[vga_colour & 7]; }

// The text colours' names, by attribute colour number.
inline constexpr const char* kTextColourNames[16] = {
    "black",     "blue",       "green",       "cyan",       "red",       "magenta",
    "brown",     "light grey", "dark grey",   "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",   "white"};

// Mode 7's underline, the MDA's: a cell whose foreground is colour 1 or 9 on background 0
// (attribute bits 0-2 are 001, bits 4-6 are 000; bright and blink as they are) has its bottom
// scanline drawn in the foreground colour, as the VGA BIOS's underline location (0Fh, the
// cell's 16th scanline) puts it.
constexpr bool MonoUnderline(std::uint8_t attr) { return (attr & 0x77) == 0x01; }
constexpr int kMonoUnderlineRow = 15;

}  // namespace machine
