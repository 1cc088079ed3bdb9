// What an output shows when the program has failed: its last text screen, where a DOS program's
// message is, and a note along the bottom.
#pragma once

#include <string>

#include "pc/adapter/render.h"
#include "pc/adapter/vga.h"

namespace vgaterm {

// The screen to show under the note: `s` as text (a picture hides text memory, and its palette,
// faded to black often, is not text's: mode 3 with its own), text on the bottom row moved up a
// row, as a console's next line would, since the note takes that row.
vga::State FailureScreen(const vga::State& s);

// One row of text cells, black on light grey, drawn with `font`: a note to lay over the bottom
// row of the screen.
vga::Frame NoteRow(const std::string& text, const vga::Font& font);

}  // namespace vgaterm
