#include "pc/terminal/guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "pc/host/signals.h"
#include "posix/posix.h"

namespace vgaterm::term {
namespace {

// What it takes to put the terminal back, kept where a signal handler can reach it: vgaterm's
// own crash must not leave the user's terminal raw on the alternate screen.
struct Saved {
  int in_fd = -1, out_fd = -1;
  termios tio{};
  char leave[256] = {};
  std::size_t leave_len = 0;
  volatile sig_atomic_t active = 0;
};
Saved g_saved;

void OnCrash(int sig) {
  RestoreTerminal();
  raise(sig);  // the handler was reset: the default action follows
}

void OnExit() { RestoreTerminal(); }

}  // namespace

// Async-signal-safe: write(), poll() and tcsetattr() only.
void RestoreTerminal() {
  if (!g_saved.active) return;
  g_saved.active = 0;
  posix::WriteAll(g_saved.out_fd, g_saved.leave, g_saved.leave_len);
  // Flushing drops answers to queries that came too late, so the shell does not read them.
  tcsetattr(g_saved.in_fd, TCSAFLUSH, &g_saved.tio);
}

TerminalGuard::TerminalGuard(int in_fd, int out_fd) {
  if (!isatty(in_fd) || !isatty(out_fd)) {
    error_ = "standard input and output must be a terminal";
    return;
  }
  if (tcgetattr(in_fd, &g_saved.tio) != 0) {
    error_ = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return;
  }
  g_saved.in_fd = in_fd;
  g_saved.out_fd = out_fd;
  SetLeave("\x1b[0m\x1b[?25h");
  static bool handlers = false;
  if (!handlers) {
    handlers = true;
    struct sigaction sa {};
    sa.sa_handler = OnCrash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    // vgaterm's own faults and exceeded limits: the terminal back, then the default action.
    // Every other signal that would end vgaterm ends the session's loop (host/signals.h).
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ}) {
      sigaction(sig, &sa, nullptr);
    }
    std::atexit(OnExit);
    // And when a signal ends vgaterm at once.
    SetRestore(RestoreTerminal);
  }
  termios raw = g_saved.tio;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved.active = 1;
  if (tcsetattr(in_fd, TCSAFLUSH, &raw) != 0) {
    g_saved.active = 0;
    error_ = std::string("cannot set the terminal up: ") + std::strerror(errno);
  }
}

TerminalGuard::~TerminalGuard() { RestoreTerminal(); }

void TerminalGuard::SetLeave(const std::string& seq) {
  const std::size_t n = std::min(seq.size(), sizeof g_saved.leave);
  g_saved.leave_len = 0;  // never half a sequence, should a signal come now
  std::memcpy(g_saved.leave, seq.data(), n);
  g_saved.leave_len = n;
}

}  // namespace vgaterm::term
