// The system layer's console stream: the bytes of the screen go out on the program's standard
// output (vgaterm's pty, or a terminal), and the terminal's mode while the program has it.
// Errors are errno values; the platform maps them to DOS's.
#pragma once

#include <cstddef>

namespace sys {

// Readies the stream: a write to a console that has gone away fails rather than ends the
// program.
void OpenConsole();

// Writes all of it: 0, or the errno of the failure.
int WriteConsole(const char* data, std::size_t n);

// When the keyboard is a terminal: its mode is kept and it becomes a clear channel, bytes
// passing unchanged. `ctrl_c_breaks`: Ctrl-C raises Ctrl-Break (a program on a terminal of its
// own, where it is the only Ctrl-Break there is); inside vgaterm a 3 is a scan code.
void TakeTerminal(bool ctrl_c_breaks);

// The clear channel again, after a child had the terminal's own mode.
void TerminalRaw();

// The terminal's own mode back. Async-signal-safe.
void RestoreTerminal();

// From now on the ending signals (SIGTERM, SIGHUP, a crash) give the terminal its mode back
// before they end the program.
void RestoreTerminalWhenKilled();

}  // namespace sys
