// The screen as files and text: the script's `shot` and `text`, the copy of the last screen on
// standard error.
#pragma once

#include <string>

#include "pc/adapter/render.h"
#include "pc/adapter/vga.h"
#include "posix/posix.h"

namespace vgaterm {

// The text memory as 25 UTF-8 lines of the mode's 80 or 40 columns, each ending in '\n',
// trailing blanks kept.
std::string TextDump(const vga::State& s);

// The text memory's lines that are not blank, trailing blanks removed, each ending in '\n'.
std::string NonBlankLines(const vga::State& s);

// The report on standard error of a program that ended with `code` (not 0), for a person who
// may not have seen its last screen: the code, then the text memory's lines that are not blank
// (in picture mode too, which hides them).
std::string FailureReport(const vga::State& s, int code);

// Writes `content` to `path` through a scratch file, so a failed write leaves nothing behind.
using posix::WriteFileAtomically;

// Saves what the screen shows at native size (720x400 text, 360x400 in 40 columns, 320x200
// picture): blinking cells in their visible phase, no cursor. The font is loaded on first use.
bool SaveShot(const vga::State& s, const std::string& path, std::string& error);

// The folder Print Screen saves into, made if missing: $XDG_PICTURES_DIR/vgaterm, the pictures
// folder from the environment, else from user-dirs.dirs ($XDG_CONFIG_HOME, or ~/.config) as
// xdg-user-dirs writes it, else ~/Pictures. Never the program's own folder, which is a pack
// someone else may have made. Empty, with `error` set, when there is none to be had.
std::string ShotFolder(std::string& error);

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
