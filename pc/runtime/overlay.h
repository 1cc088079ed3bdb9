// What an output that draws pixels lays over the screen: a note along the bottom (a failed
// program's, over its last text screen, where a DOS program's message is; the sound's), and
// the mark of a recording under way.
#pragma once

#include <cstdint>
#include <string>

#include "pc/adapter/render.h"
#include "pc/adapter/scale.h"
#include "pc/adapter/vga.h"

namespace vgaterm {

// The screen to show under the note: `s` as text (a picture hides text memory, and its palette,
// faded to black often, is not text's: mode 3 with its own), text on the bottom row moved up a
// row, as a console's next line would, since the note takes that row.
vga::State FailureScreen(const vga::State& s);

// One row of text cells, black on light grey, drawn with `font`: a note to lay over the bottom
// row of the screen. `text` is UTF-8, its characters shown in CP437's (? for one it lacks), as
// many as the row has room for.
vga::Frame NoteRow(const std::string& text, const vga::Font& font);

// `note` over the bottom row of the picture at `picture` (in xRGB pixels at `dst`, rows `pitch`
// apart), scaled as the picture is.
void DrawNote(const vga::Frame& note, const Rect& picture, ScaleMode mode, std::uint32_t* dst,
              int pitch);

// A red dot in the top right corner of a `w` x `h` screen while a recording runs; the recording,
// drawn from the adapter's state, never has it.
void DrawRecordingMark(std::uint32_t* dst, int pitch, int w, int h);

}  // namespace vgaterm
