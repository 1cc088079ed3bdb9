// What the platform's own files share: the console's state as the keyboard and program
// execution need it (console.cpp, keyboard.cpp, programs.cpp). For platform/ only.
#pragma once

namespace platform_internal {

bool Inside();       // cached InsideVgaterm
int SyncAll();       // pending DAC, video and text out to the console; 0 or the DOS error
void CheckBreak();   // the Ctrl-Break rule, when Ctrl-Break is pending: the program ends

// Whether anything went out to the console since the last call (the first call: true).
bool SentSinceKeyTest();

void ForgetScreen();  // after a child: vgaterm's picture unknown
void ForgetKeys();    // after a child, or a Ctrl-Break: no pending keys

void TerminalForChild();    // the terminal's own mode while a child runs (outside vgaterm)
void TerminalAfterChild();  // the clear channel again

}  // namespace platform_internal
