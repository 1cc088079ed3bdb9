// The platform's pure parts, kept apart from the process state so tests can drive them: the
// screen stream encoder (video spans, DAC ports, mode sets), the terminal text filter and the
// terminal key decoder. Nothing here touches a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/protocol.h"
#include "machine/termkeys.h"
#include "platform/platform.h"

namespace platform_internal {

// ---- Screen stream -----------------------------------------------------------------------

// The program's side of the adapter and the copy of what vgaterm holds.
struct Screen {
  std::uint8_t memory[kVideoBytes] = {};  // what the program writes (VideoMemory)
  std::uint8_t held[kVideoBytes] = {};    // what was last sent
  bool held_known = false;                // false: vgaterm may hold anything (after an exec)
  machine::DacPorts dac;                  // the shadow DAC and its ports
  std::string key;                        // in every command's header: vgaterm's VGATERM_KEY

  // The P command being collected: colours stored since the last index write or flush.
  int p_first = -1;
  std::string p_rgb;
};

// Loads the adapter's default colours for `mode` and clears the port state.
void ScreenResetDac(Screen& s, std::uint8_t mode);

// Port writes and reads (3C7h, 3C8h, 3C9h); other ports are ignored and read as 0xFF.
// A write of 3C8h sends what is pending (DAC and video) to `out` before it starts a new
// P command.
void ScreenOutPort(Screen& s, std::uint16_t port, std::uint8_t value, std::string& out);
std::uint8_t ScreenInPort(Screen& s, std::uint16_t port);

// Appends the collected P command, if any.
void ScreenFlushDac(Screen& s, std::string& out);

// Appends the changed spans of video memory (`ESC _ W o;n :` + bytes) and `ESC _ V :` when
// anything changed. A span runs on over unchanged gaps shorter than a header. When vgaterm's
// copy is unknown and the program has drawn, the whole picture goes. True if anything was sent.
bool ScreenFlushVideo(Screen& s, std::string& out);

// Everything pending, in order: the P command, then the video.
bool ScreenSync(Screen& s, std::string& out);

// BIOS mode set: drops what is pending (the mode set blanks and reloads the colours anyway),
// sends `ESC[=Nh`, zeroes both copies of video memory and loads the default DAC. Modes other
// than 0-3 and 19 are ignored, as the BIOS ignores modes the adapter lacks.
void ScreenSetMode(Screen& s, std::uint8_t mode, std::string& out);

// ---- Ordinary terminals (outside vgaterm) ------------------------------------------------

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

// The same for vgaterm's DOS key stream: a byte is a key, a 0 takes the scan code after it.
std::size_t DecodeDosKey(std::string_view in, bool more, std::string& keys);

// ---- Program execution ---------------------------------------------------------------------

// The argument vector of a DOS command tail: cut to 126 characters, split on blanks.
std::vector<std::string> SplitCommandTail(std::string_view tail);

}  // namespace platform_internal
