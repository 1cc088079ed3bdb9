// The platform's byte filters, pure, so the tests and the fuzz targets drive them directly:
// console text for an ordinary UTF-8 terminal, the DOS key stream read from vgaterm, and a DOS
// command tail split into arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/protocol.h"
#include "machine/termkeys.h"

namespace platform_internal {

// CP437 console bytes to UTF-8 for a terminal the program runs on itself. Text goes out as its
// glyphs, BEL, BS, TAB, LF and CR as themselves; of the escape sequences only the ANSI.SYS
// ESC [ sequences the console obeys (docs/protocol.md), written as the terminal should take
// them, and the two-byte escapes that neither answer, nor start a string, nor change the
// character set. The bytes are read as a terminal's parser reads them, and everything else it
// would take as one sequence (an OSC, DCS, APC, PM or SOS string up to its end, ESC with
// intermediates, a 7-bit C1 control, any other ESC [) is dropped whole. A sequence is written
// only once it is complete, so one cut by a write or by the program's end leaves nothing on the
// terminal. Keeps its place across calls.
struct TerminalTextFilter {
  int state = 0;
  // The ESC [ sequence being read, as the console reads it: leader ('=', '?' or 0), parameters
  // (-1: missing), length so far (saturating past the limit).
  std::uint8_t leader = 0;
  int params[machine::protocol::kMaxCsiParams] = {};
  int nparams = 0;
  int len = 0;
};
void FilterForTerminal(TerminalTextFilter& f, std::string_view in, std::string& out);

// vgaterm's DOS key stream, decoded as machine::DecodeTerminalKey decodes a terminal's: a byte
// is a key, a 0 takes the scan code after it.
std::size_t DecodeDosKey(std::string_view in, bool more, std::string& keys);

// The argument vector of a DOS command tail: cut to 126 characters, split on blanks.
std::vector<std::string> SplitCommandTail(std::string_view tail);

}  // namespace platform_internal
