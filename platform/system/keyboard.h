// The system layer's keyboard: the bytes typed (vgaterm's DOS key stream, or a terminal's), and
// Ctrl-Break, which comes out of band. The platform decodes the bytes into keys.
#pragma once

#include <cstddef>

namespace sys {

// From now on Ctrl-Break (SIGINT) is pending once it comes, and a wait for the keyboard ends.
void CatchBreak();
bool BreakPending();
// Ctrl-Break pending from the program's own side: a Ctrl-C read from a terminal, a keyboard
// that has gone.
void SetBreak();

enum class KeyboardWait {
  kReady,        // bytes are there, or the input has ended
  kTimeout,      // nothing came
  kInterrupted,  // Ctrl-Break is pending or a signal came: decide, then wait again
};
// Waits up to `timeout_ms` (-1: for ever) for the keyboard. Ctrl-Break pending before the wait,
// or coming during it, ends it at once.
KeyboardWait WaitKeyboard(int timeout_ms);

// Reads up to `n` bytes: how many, 0 at the end of the input, -1 when interrupted (read again).
long ReadKeyboard(char* data, std::size_t n);

// Throws away whatever is waiting, without blocking.
void DrainKeyboard();

}  // namespace sys
