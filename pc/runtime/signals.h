// vgaterm's own signals, turned into bytes on a pipe so the loops can poll them with the pty.
#pragma once

namespace vgaterm {

// Installs handlers for SIGCHLD (wakes the loop), SIGTERM, SIGHUP and SIGINT (end the program
// and vgaterm), and ignores SIGPIPE. Returns the read end of the pipe (non-blocking).
int InstallSignalPipe();

// Empties the pipe. True if a terminating signal came since the last call or earlier.
bool TakeSignals();

// The terminating signal that came, or 0.
int TerminatingSignal();

}  // namespace vgaterm
