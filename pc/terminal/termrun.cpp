#include "pc/terminal/termrun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "pc/runtime/dump.h"
#include "pc/runtime/signals.h"
#include "posix/posix.h"

namespace vgaterm {
namespace {

// ---- Giving the terminal back ----------------------------------------------------------------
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

// Async-signal-safe: write(), poll() and tcsetattr() only.
void RestoreTerminal() {
  if (!g_saved.active) return;
  g_saved.active = 0;
  posix::WriteAll(g_saved.out_fd, g_saved.leave, g_saved.leave_len);
  // Flushing drops answers to queries that came too late, so the shell does not read them.
  tcsetattr(g_saved.in_fd, TCSAFLUSH, &g_saved.tio);
}

void OnCrash(int sig) {
  RestoreTerminal();
  raise(sig);  // the handler was reset: the default action follows
}

void OnExit() { RestoreTerminal(); }

// Terminal size changes come as SIGWINCH, turned into a byte on a pipe of their own.
int g_winch[2] = {-1, -1};
void OnWinch(int) {
  const int saved = errno;
  const char b = 1;
  ssize_t ignored = write(g_winch[1], &b, 1);
  (void)ignored;
  errno = saved;
}

class TerminalGuard {
 public:
  TerminalGuard(int in_fd, int out_fd) {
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
      for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
      std::atexit(OnExit);
      if (pipe2(g_winch, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction wa {};
        wa.sa_handler = OnWinch;
        sigemptyset(&wa.sa_mask);
        wa.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &wa, nullptr);
      }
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
  ~TerminalGuard() { RestoreTerminal(); }
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  const std::string& error() const { return error_; }

  static void SetLeave(const std::string& seq) {
    const std::size_t n = std::min(seq.size(), sizeof g_saved.leave);
    g_saved.leave_len = 0;  // never half a sequence, should a signal come now
    std::memcpy(g_saved.leave, seq.data(), n);
    g_saved.leave_len = n;
  }

 private:
  std::string error_;
};

term::Size QuerySize(int fd) {
  term::Size size;
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    size.width_px = ws.ws_xpixel;
    size.height_px = ws.ws_ypixel;
  }
  return size;
}

// False when the terminal is gone.
bool WriteOut(int fd, const std::string& s) { return posix::WriteAll(fd, s) == 0; }

}  // namespace

int RunTerminal(Session& s, const TerminalOptions& o, int signal_fd) {
  TerminalGuard guard(o.in_fd, o.out_fd);
  if (!guard.error().empty()) {
    std::fprintf(stderr, "vgaterm: no terminal output (%s)\n", guard.error().c_str());
    s.End();
    return 1;
  }
  // tmux answers the queries itself, whatever the terminal outside it can do: half-blocks
  // there, which it always passes on, in 24-bit colours, which it turns into the nearest the
  // terminal outside has.
  std::string typed;
  term::Caps caps;
  if (std::getenv("TMUX")) {
    caps.truecolor = true;
  } else {
    caps = term::Detect(o.in_fd, o.out_fd, o.detect_timeout, typed);
  }
  if (o.graphics) caps.graphics = *o.graphics;
  term::Screen screen(caps);
  TerminalGuard::SetLeave(screen.Leave());
  if (!WriteOut(o.out_fd, term::Screen::Enter())) {
    s.End();
    return 1;
  }

  term::KeyReader keys;
  s.SendInput(keys.Feed(typed, Clock::now()));
  term::Size size = QuerySize(o.out_fd);
  Clock::time_point last_draw{};
  std::uint64_t drawn_version = ~std::uint64_t{0};
  bool resized = true, terminal_gone = false, stopped = false;
  std::string out;
  int code = 0;

  for (;;) {
    auto now = Clock::now();
    const bool changed = s.state().version != drawn_version || resized;
    // At most one picture a refresh: a fade shows each of its steps, a slow terminal gets
    // the newest state rather than a queue of old ones.
    if (changed && !terminal_gone && now >= last_draw + kRefresh) {
      out.clear();
      screen.Draw(s.state(), size, out);
      if (!WriteOut(o.out_fd, out)) terminal_gone = true;
      drawn_version = s.state().version;
      resized = false;
      last_draw = now;
    }
    if (s.ended()) {
      code = s.exit_code();
      break;
    }
    if (terminal_gone) {
      code = s.End();
      break;
    }

    Clock::time_point wake = now + std::chrono::seconds(60);
    if (s.held()) wake = std::min(wake, s.release_at());
    if (s.state().version != drawn_version || resized) wake = std::min(wake, last_draw + kRefresh);
    if (auto d = keys.deadline()) wake = std::min(wake, *d);
    if (s.child_reaped()) wake = std::min(wake, now + std::chrono::milliseconds(5));
    pollfd fds[4] = {{signal_fd, POLLIN, 0}, {s.fd(), 0, 0}, {o.in_fd, POLLIN, 0},
                     {g_winch[0], POLLIN, 0}};
    if (s.wants_read()) fds[1].events |= POLLIN;
    if (s.wants_write()) fds[1].events |= POLLOUT;
    if (fds[1].events == 0) fds[1].fd = -1;
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    poll(fds, 4, static_cast<int>(std::clamp<long long>(wait_ms, 0, 60'000)));

    if (TakeSignals()) {
      stopped = true;
      code = s.End();
      break;
    }
    if (fds[3].revents & POLLIN) {
      char buf[64];
      while (read(g_winch[0], buf, sizeof buf) > 0) {
      }
      const term::Size now_size = QuerySize(o.out_fd);
      if (!(now_size == size)) {
        size = now_size;
        resized = true;
      }
    }
    now = Clock::now();
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t n = read(o.in_fd, buf, sizeof buf);
      if (n > 0) {
        s.SendInput(keys.Feed(std::string_view(buf, static_cast<std::size_t>(n)), now));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        terminal_gone = true;
      }
    }
    s.SendInput(keys.Poll(now));
    s.Tick(now);
    s.Pump(/*paced=*/true);
    s.FlushInput();
    s.CheckChild();
    if (s.child_reaped()) s.Pump(true);
  }

  RestoreTerminal();
  if (stopped) {
    std::fprintf(stderr, "vgaterm: stopped by signal %d; ended the program\n",
                 TerminatingSignal());
  } else if (code != 0 && s.ended()) {
    // The last screen is gone with the alternate screen: its text says what went wrong.
    std::fprintf(stderr, "vgaterm: the program ended with exit code %d\n", code);
    if (s.state().mode == vga::kTextMode) std::fputs(NonBlankLines(s.state()).c_str(), stderr);
  }
  return code;
}

}  // namespace vgaterm
