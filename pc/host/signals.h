// vgaterm's own signals, turned into bytes on one pipe so the session's loop polls them with the
// pty.
#pragma once

namespace vgaterm {

// Installs handlers for SIGCHLD (wakes the loop) and for every signal whose default action
// would end vgaterm, other than a fault's (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, the real-time signals): they end the
// program and vgaterm. Ignores SIGPIPE. Returns the read end of the pipe (non-blocking).
int InstallSignalPipe();

// The read end of the pipe, -1 before InstallSignalPipe().
int SignalFd();

// Adds SIGWINCH, for the terminal output: a size change wakes the loop too.
void WatchResizes();

// Empties the pipe. The terminating signal that came since the last call or earlier, or 0.
int TakeSignals();

// True when a SIGWINCH came since the last call.
bool TakeResize();

// vgaterm's exit code when signal `sig` stopped it: 128 + the signal, as a shell reports a
// command that a signal ended.
constexpr int StoppedBy(int sig) { return 128 + sig; }

}  // namespace vgaterm
