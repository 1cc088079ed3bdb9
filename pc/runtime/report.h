// The screen as text: the script's `text`, and the report of a program that failed, for a person
// who may not have seen its last screen.
#pragma once

#include <string>
#include <string_view>

#include "pc/adapter/vga.h"

namespace vgaterm {

// The text memory as 25 UTF-8 lines of the mode's 80 or 40 columns, each ending in '\n',
// trailing blanks kept.
std::string TextDump(const vga::State& s);

// The text memory's lines that are not blank, trailing blanks removed, each ending in '\n'.
std::string NonBlankLines(const vga::State& s);

// A DOS name the program handed over (it comes from the pack) as CP437 text: every byte its
// glyph but the controls, which show in caret notation (ESC as ^[, DEL as ^?).
std::string ShownName(std::string_view name);

// "vgaterm: the file the program failed on: NAME\n" in UTF-8, for the name of a runtime error's
// file (vga::Console::failed_file); empty without one.
std::string FailedFileLine(std::string_view file);

// A line a program gave for vgaterm's standard error (its name may come from the pack), shown
// as ShownName shows a name, in UTF-8, with '\n'.
std::string ProgramLine(std::string_view line);

// The report on standard error of a program that ended with `code` (not 0): the code, the file
// its runtime error's operation used if it named one, then the text memory's lines that are not
// blank (in picture mode too, which hides them).
std::string FailureReport(const vga::State& s, int code, std::string_view file = {});

// The note a drawn output lays along the bottom after a failure, as CP437 text of at most one
// row: the code, and the file if one was named (its start cut to make room, marked "...").
std::string FailureNote(int code, std::string_view file = {});

}  // namespace vgaterm
