#include "pc/runtime/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace vgaterm {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_terminate = 0;

void OnSignal(int sig) {
  const int saved = errno;
  if (sig != SIGCHLD) g_terminate = sig;
  const char b = static_cast<char>(sig);
  ssize_t ignored = write(g_pipe[1], &b, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

int InstallSignalPipe() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return g_pipe[0];
}

bool TakeSignals() {
  char buf[64];
  while (read(g_pipe[0], buf, sizeof buf) > 0) {
  }
  return g_terminate != 0;
}

int TerminatingSignal() { return g_terminate; }

}  // namespace vgaterm
