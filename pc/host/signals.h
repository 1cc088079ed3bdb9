// vgaterm's own signals, turned into bytes on one pipe so the session's loop polls them with the
// pty.
#pragma once

#include <sys/types.h>

#include <string>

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

// What ending at once (below) must know, kept where a signal handler reaches it: the program's
// process group (its leader's pid; 0 when there is none, or no more), what puts the terminal
// back (async-signal-safe; null for none), and the files being written that must not stay
// half written (a recording: added when it starts, dropped once it is finished or removed).
void SetProgramGroup(pid_t leader);
void SetRestore(void (*restore)());
void AddUnfinishedFile(const std::string& path);
void DropUnfinishedFile(const std::string& path);

// Ends the program (SIGHUP, SIGKILL after half a second), puts the terminal back, removes the
// unfinished files, writes `why` on standard error and exits with `code`, from wherever it is
// called: a signal handler, or Xlib's handler of a lost display, which must not return.
// Async-signal-safe.
[[noreturn]] void EndNow(const char* why, int code);

// While one lives, vgaterm waits on someone else outside its loop (SDL on the X server and the
// window manager, to open the window and map it): a terminating signal ends everything at once
// (EndNow) rather than wait for a loop that is not running, and so does making one after a
// signal that no loop has taken. So does, anywhere, a second terminating signal that comes
// before vgaterm has finished with the first.
class EndAtOnce {
 public:
  EndAtOnce();
  ~EndAtOnce();
  EndAtOnce(const EndAtOnce&) = delete;
  EndAtOnce& operator=(const EndAtOnce&) = delete;
};

// vgaterm's exit code when signal `sig` stopped it: 128 + the signal, as a shell reports a
// command that a signal ended.
constexpr int StoppedBy(int sig) { return 128 + sig; }

}  // namespace vgaterm
