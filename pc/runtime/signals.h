// vgaterm's own signals, turned into bytes on one pipe so the session's loop polls them with the
// pty.
#pragma once

namespace vgaterm {

// Installs handlers for SIGCHLD (wakes the loop), SIGTERM, SIGHUP and SIGINT (end the program
// and vgaterm), and ignores SIGPIPE. Returns the read end of the pipe (non-blocking).
int InstallSignalPipe();

// The read end of the pipe, -1 before InstallSignalPipe().
int SignalFd();

// Adds SIGWINCH, for the terminal output: a size change wakes the loop too.
void WatchResizes();

// Empties the pipe. The terminating signal that came since the last call or earlier, or 0.
int TakeSignals();

// True when a SIGWINCH came since the last call.
bool TakeResize();

}  // namespace vgaterm
