#include "pc/host/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "pc/host/pty.h"
#include "posix/posix.h"

namespace vgaterm {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_taken = 0;  // the loop has seen g_terminate and is ending
volatile sig_atomic_t g_resized = 0;

// What ending at once needs.
static_assert(std::is_same_v<pid_t, sig_atomic_t>);
volatile sig_atomic_t g_at_once = 0;  // EndAtOnce scopes alive
volatile sig_atomic_t g_program = 0;  // the program group's leader
void (*volatile g_restore)() = nullptr;
// Files being written; a few at once at most (a recording, others finishing after Scroll Lock).
struct Unfinished {
  char path[PATH_MAX] = {};
  volatile sig_atomic_t used = 0;
};
Unfinished g_unfinished[8];

// "vgaterm: stopped by signal N; ending the program", without stdio.
[[noreturn]] void EndBySignal(int sig) {
  char why[64] = "vgaterm: stopped by signal ";
  char* p = why + std::strlen(why);
  char digits[8];
  int n = 0;
  for (int v = sig; v > 0 && n < 7; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  while (n > 0) *p++ = digits[--n];
  const char rest[] = "; ending the program\n";
  std::memcpy(p, rest, sizeof rest);
  EndNow(why, StoppedBy(sig));
}

// The byte only wakes the loop: a full pipe drops it, so what came is kept in the flags.
void OnSignal(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) {
    g_resized = 1;
  } else if (sig != SIGCHLD) {
    if (g_at_once > 0 || g_terminate != 0) EndBySignal(sig);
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
  if (g_terminate != 0) g_taken = 1;
  return g_terminate;
}

void SetProgramGroup(pid_t leader) { g_program = leader; }

void SetRestore(void (*restore)()) { g_restore = restore; }

void AddUnfinishedFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (Unfinished& f : g_unfinished) {
    if (f.used) continue;
    std::memcpy(f.path, path.c_str(), path.size() + 1);
    f.used = 1;
    return;
  }
}

void DropUnfinishedFile(const std::string& path) {
  for (Unfinished& f : g_unfinished) {
    if (f.used && path == f.path) {
      f.used = 0;
      return;
    }
  }
}

void EndNow(const char* why, int code) {
  // Once: a signal that comes meanwhile waits for the exit.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  if (const pid_t leader = g_program; leader > 0) {
    bool as_asked = false;
    EndProgramGroup(leader, 500, as_asked);
  }
  if (void (*restore)() = g_restore) restore();
  // Only regular files: a device or a pipe named on the command line is left alone.
  for (Unfinished& f : g_unfinished) {
    struct stat st {};
    if (f.used && lstat(f.path, &st) == 0 && S_ISREG(st.st_mode)) unlink(f.path);
  }
  posix::WriteAll(STDERR_FILENO, why, std::strlen(why));
  _exit(code);
}

EndAtOnce::EndAtOnce() {
  g_at_once = g_at_once + 1;
  // One came before that no loop has taken: none will.
  if (g_terminate != 0 && !g_taken) EndBySignal(g_terminate);
}

EndAtOnce::~EndAtOnce() { g_at_once = g_at_once - 1; }

bool TakeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

}  // namespace vgaterm
