// The console stream on POSIX: standard output, and the terminal on standard input while the
// program has it.
#include "platform/system/console.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "posix/posix.h"

namespace sys {

namespace {

bool g_have_saved = false;
struct termios g_saved;
bool g_ctrl_c_breaks = false;

void OnEndingSignal(int sig) {
  RestoreTerminal();
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void OpenConsole() { std::signal(SIGPIPE, SIG_IGN); }

int WriteConsole(const char* data, std::size_t n) { return posix::WriteAll(1, data, n); }

void TakeTerminal(bool ctrl_c_breaks) {
  g_ctrl_c_breaks = ctrl_c_breaks;
  if (::isatty(0) && ::tcgetattr(0, &g_saved) == 0) {
    g_have_saved = true;
    TerminalRaw();
  }
}

void TerminalRaw() {
  if (!g_have_saved) return;
  struct termios t = g_saved;
  posix::MakeClearChannel(t, g_ctrl_c_breaks);
  ::tcsetattr(0, TCSANOW, &t);
}

void RestoreTerminal() {
  if (g_have_saved) ::tcsetattr(0, TCSANOW, &g_saved);
}

void RestoreTerminalWhenKilled() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnEndingSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace sys
