// The keyboard on POSIX: standard input, and Ctrl-Break as SIGINT (from vgaterm, or from the
// terminal's Ctrl-C).
#include "platform/system/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace sys {

namespace {

volatile std::sig_atomic_t g_break = 0;

void OnBreak(int) { g_break = 1; }

}  // namespace

void CatchBreak() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnBreak;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked key read must return
  ::sigaction(SIGINT, &sa, nullptr);
}

bool BreakPending() { return g_break != 0; }

void SetBreak() { g_break = 1; }

// SIGINT is let through only inside the wait, so a Ctrl-Break that comes just before it still
// ends the wait at once.
KeyboardWait WaitKeyboard(int timeout_ms) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  if (g_break) {
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return KeyboardWait::kInterrupted;
  }
  struct pollfd pfd = {0, POLLIN, 0};
  struct timespec ts = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  const int r = ::ppoll(&pfd, 1, timeout_ms < 0 ? nullptr : &ts, &old);
  const int err = errno;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if (r < 0 && err == EINTR) return KeyboardWait::kInterrupted;
  return r > 0 ? KeyboardWait::kReady : KeyboardWait::kTimeout;
}

long ReadKeyboard(char* data, std::size_t n) {
  const ssize_t r = ::read(0, data, n);
  if (r < 0) return errno == EINTR || errno == EAGAIN ? -1 : 0;
  return static_cast<long>(r);
}

void DrainKeyboard() {
  struct pollfd pfd = {0, POLLIN, 0};
  char buf[256];
  while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
    if (::read(0, buf, sizeof buf) <= 0) break;
  }
}

}  // namespace sys
