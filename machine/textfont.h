// The text modes' glyphs as the VGA draws them, 9x16 each: the IBM VGA's ROM font as Debian's
// fonts-pc ships it (Px_IBM_VGA9.ttf, an outline font of square pixels), rasterised once with
// FreeType, or, when that file is missing, an 8x16 console font (font.h) widened by the VGA's
// ninth-column rule.
#pragma once

#include <cstdint>
#include <string>

#include "machine/font.h"
#include "machine/screen.h"

namespace machine {

// The 256 glyphs of the text modes in CP437 order, kCellWidth x kCellHeight (9x16) each, top
// row first; in a row, bit 8 is the leftmost pixel and bit 0 the ninth column.
struct TextFont {
  // First and aligned: 32 bytes a glyph, so no glyph straddles a cache line (the renderer reads
  // a row of every glyph on the screen for each scanline).
  alignas(64) std::uint16_t glyphs[256][kCellHeight] = {};
};

// An 8x16 font (font.height 16) as the VGA shows it in a 9-dot text mode: the ninth column
// repeats the eighth for the line-drawing characters C0h-DFh, so boxes join, and is blank for
// every other glyph.
TextFont WithNinthColumn(const Font& font);

// Rasterises an outline font of square pixels at 16 pixels with FreeType, monochrome
// (FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO), each CP437 byte through its Unicode code point
// (cp437::ToUnicode: byte 0 is a space, 255 a no-break space). Every glyph must advance 9
// pixels and lie inside its 9x16 cell, the baseline 12 pixels from the top as the font's
// ascender puts it. Returns false with `error` (naming the file) set and `font` untouched on
// failure.
bool LoadRomFont(const std::string& path, TextFont& font, std::string& error);

// The IBM VGA 9x16 ROM font as the build found it (the CMake setting VGA_ROM_FONT).
const char* DefaultRomFontPath();

// The Debian package the ROM font comes in, for messages.
inline constexpr char kRomFontPackage[] = "fonts-pc";

// Where the text font comes from, in the order tried.
struct TextFontFiles {
  std::string rom = DefaultRomFontPath();      // empty: none
  std::string console = DefaultFontPath();     // the fallback; empty: none
};

enum class TextFontSource { kRom, kConsole };

// The text modes' font: the ROM font, else the console font with the ninth-column rule. A ROM
// font file that is missing falls back quietly; one that is there but cannot be read falls back
// with `note` saying so (else `note` is empty). When neither loads, false with `error` naming
// both files and the package to install.
bool LoadTextFont(const TextFontFiles& files, TextFont& font, std::string& error,
                  std::string& note, TextFontSource* source = nullptr);

}  // namespace machine
