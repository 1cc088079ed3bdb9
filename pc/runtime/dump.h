// The screen as files and text: the script's `shot` and `text`, the copy of the last screen on
// standard error.
#pragma once

#include <string>

#include "pc/adapter/render.h"
#include "pc/adapter/vga.h"

namespace vgaterm {

// The 80x25 text memory as 25 UTF-8 lines, each ending in '\n', trailing blanks kept.
std::string TextDump(const vga::State& s);

// The text memory's lines that are not blank, trailing blanks removed, each ending in '\n'.
std::string NonBlankLines(const vga::State& s);

// Writes `content` to `path` through a scratch file, so a failed write leaves nothing behind.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

// Saves what the screen shows at native size (720x400 text, 320x200 picture): blinking cells in
// their visible phase, no cursor. The font is loaded on first use.
bool SaveShot(const vga::State& s, const std::string& path, std::string& error);

// The folder Print Screen saves into (the current folder); empty, with `error` set, when
// there is none to be had.
std::string ShotFolder(std::string& error);

// The VGA font, loaded once; nullptr with `error` set if it cannot be read.
const vga::Font* SharedFont(std::string& error);

}  // namespace vgaterm
