#include "pc/host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace vgaterm {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_resized = 0;

// The byte only wakes the loop: a full pipe drops it, so what came is kept in the flags.
void OnSignal(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) {
    g_resized = 1;
  } else if (sig != SIGCHLD) {
    g_terminate = sig;
  }
  const char b = static_cast<char>(sig);
  ssize_t ignored = write(g_pipe[1], &b, 1);
  (void)ignored;
  errno = saved;
}

void Handle(int sig) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

int InstallSignalPipe() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  Handle(SIGCHLD);
  // Every signal whose default action ends a process and that does not come from vgaterm's
  // own fault (those are the terminal guard's): the program is ended and the terminal given
  // back, rather than left raw.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                  SIGPROF, SIGIO, SIGPWR, SIGSTKFLT}) {
    Handle(sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig);
  signal(SIGPIPE, SIG_IGN);
  return g_pipe[0];
}

int SignalFd() { return g_pipe[0]; }

void WatchResizes() { Handle(SIGWINCH); }

int TakeSignals() {
  char buf[64];
  while (g_pipe[0] >= 0 && read(g_pipe[0], buf, sizeof buf) > 0) {
  }
  return g_terminate;
}

bool TakeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

}  // namespace vgaterm
