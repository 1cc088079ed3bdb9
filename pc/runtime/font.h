// The text modes' font, loaded once for every output, the shots and the recordings.
#pragma once

#include <string>

#include "pc/adapter/render.h"

namespace vgaterm {

// The environment variables that name the text font's files instead of the build's
// (machine::TextFontFiles): the ROM font, and the console font it falls back to. Set but empty,
// that font is taken as missing.
inline constexpr char kRomFontVariable[] = "VGATERM_ROM_FONT";
inline constexpr char kConsoleFontVariable[] = "VGATERM_CONSOLE_FONT";

// The text modes' font (machine::LoadTextFont from the files above), loaded once; nullptr with
// `error` set (naming the files and the package to install) if neither can be read. A ROM font
// that is there but unreadable is reported on stderr once, and the console font used.
const vga::Font* SharedFont(std::string& error);

}  // namespace vgaterm
