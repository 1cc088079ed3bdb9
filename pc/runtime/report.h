// The screen as text: the script's `text`, and the report of a program that failed, for a person
// who may not have seen its last screen.
#pragma once

#include <string>

#include "pc/adapter/vga.h"

namespace vgaterm {

// The text memory as 25 UTF-8 lines of the mode's 80 or 40 columns, each ending in '\n',
// trailing blanks kept.
std::string TextDump(const vga::State& s);

// The text memory's lines that are not blank, trailing blanks removed, each ending in '\n'.
std::string NonBlankLines(const vga::State& s);

// The report on standard error of a program that ended with `code` (not 0): the code, then the
// text memory's lines that are not blank (in picture mode too, which hides them).
std::string FailureReport(const vga::State& s, int code);

}  // namespace vgaterm
