// What the platform's process-side files share (platform.cpp with exec.cpp).
#pragma once

namespace platform_internal {

bool Inside();                // cached InsideVgaterm
int SyncAll();                // pending DAC, video and text out to fd 1; 0 or the DOS error
void ForgetScreenAndKeys();   // after a child: vgaterm's picture unknown, no pending keys
void TerminalForChild();      // the terminal's own mode while a child runs (outside vgaterm)
void TerminalAfterChild();    // raw keyboard again
void RestoreTerminal();
const char* ProgramName();    // for messages

}  // namespace platform_internal
