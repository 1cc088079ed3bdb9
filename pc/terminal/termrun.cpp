#include "pc/terminal/termrun.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/host/signals.h"
#include "pc/runtime/report.h"
#include "pc/sound/card.h"
#include "pc/terminal/guard.h"
#include "posix/posix.h"

namespace vgaterm {
namespace {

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

// What the terminal can show. Keys typed while it is asked go to `typed`.
term::Caps AskCaps(const TerminalOptions& o, std::string& typed) {
  // tmux answers the queries itself, whatever the terminal outside it can do: half-blocks
  // there, which it always passes on, in 24-bit colours, which it turns into the nearest the
  // terminal outside has.
  term::Caps caps;
  if (std::getenv("TMUX")) {
    caps.truecolor = true;
  } else {
    caps = term::Detect(o.in_fd, o.out_fd, o.detect_timeout, typed);
  }
  if (o.graphics) caps.graphics = *o.graphics;
  return caps;
}

// The session's output in the terminal: the screen drawn at most once a refresh, the keys read.
class Terminal final : public Output {
 public:
  Terminal(Session& s, const TerminalOptions& o, const term::Caps& caps)
      : s_(s), o_(o), screen_(caps), size_(QuerySize(o.out_fd)) {
    // The programs' lines for standard error would be drawn over on the terminal's screen.
    s_.HoldLines();
  }

  term::Screen& screen() { return screen_; }

  // Runs the program to its end (or the terminal's, or vgaterm's) and gives the terminal back.
  int Run(std::string_view typed) {
    s_.SendKeys(keys_.Feed(typed, Clock::now()));
    const int sig = s_.Run(*this);
    const int code = s_.End();  // the program's own exit code when it has ended
    term::RestoreTerminal();
    s_.PutHeldLines();
    Report(sig, code);
    // Held until now: on the terminal's screen it would have been drawn over.
    if (sound::Card* card = s_.sound()) {
      if (const std::string note = card->TakeNote(); !note.empty()) {
        std::fprintf(stderr, "vgaterm: %s; the sound is not heard\n", note.c_str());
      }
    }
    return sig ? StoppedBy(sig) : code;
  }

  // At most one picture a refresh: a fade shows each of its steps, a slow terminal gets the
  // newest state rather than a queue of old ones. Refreshes are the session's own 70 Hz grid,
  // on which it lets each fade step go: a draw is due again at the next tick, not a whole
  // refresh after the last draw, which would start later each time (by the wake-up's delay)
  // until a step was skipped.
  bool Update(Clock::time_point now) override {
    if (Dirty() && !gone_ && now >= next_draw_) {
      out_.clear();
      screen_.Draw(s_.state(), size_, out_);
      if (!WriteOut(o_.out_fd, out_)) gone_ = true;
      drawn_version_ = s_.state().version;
      resized_ = false;
      next_draw_ = s_.NextTick(now);
    }
    return !s_.ended() && !gone_;
  }

  Clock::time_point AddWaits(std::vector<pollfd>& fds, Clock::time_point) override {
    in_index_ = fds.size();
    fds.push_back({o_.in_fd, POLLIN, 0});
    Clock::time_point wake = Clock::time_point::max();
    if (Dirty()) wake = next_draw_;
    if (auto d = keys_.deadline()) wake = std::min(wake, *d);
    return wake;
  }

  bool HandleInput(const std::vector<pollfd>& fds, Clock::time_point now) override {
    if (TakeResize()) {
      const term::Size now_size = QuerySize(o_.out_fd);
      if (!(now_size == size_)) {
        size_ = now_size;
        resized_ = true;
      }
    }
    if (fds[in_index_].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t n = read(o_.in_fd, buf, sizeof buf);
      if (n > 0) {
        s_.SendKeys(keys_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), now));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        gone_ = true;
      }
    }
    s_.SendKeys(keys_.Poll(now));
    return true;
  }

 private:
  bool Dirty() const { return s_.state().version != drawn_version_ || resized_; }

  // After the terminal is back: why vgaterm ended, when it was not the program's success.
  void Report(int sig, int code) {
    if (sig) {
      std::fprintf(stderr, "vgaterm: stopped by signal %d; ended the program\n", sig);
    } else if (code != 0 && s_.ended()) {
      // The last screen is gone with the alternate screen: its text says what went wrong.
      std::fputs(FailureReport(s_.state(), code, s_.failed_file()).c_str(), stderr);
    }
  }

  Session& s_;
  const TerminalOptions& o_;
  term::Screen screen_;
  term::KeyReader keys_;
  term::Size size_;
  std::size_t in_index_ = 0;
  Clock::time_point next_draw_{};
  std::uint64_t drawn_version_ = ~std::uint64_t{0};
  bool resized_ = true, gone_ = false;
  std::string out_;
};

}  // namespace

int RunTerminal(Session& s, const TerminalOptions& o) {
  term::TerminalGuard guard(o.in_fd, o.out_fd);
  if (!guard.error().empty()) {
    std::fprintf(stderr, "vgaterm: no terminal output (%s)\n", guard.error().c_str());
    s.End();
    return 1;
  }
  WatchResizes();
  std::string typed;
  Terminal terminal(s, o, AskCaps(o, typed));
  term::TerminalGuard::SetLeave(terminal.screen().Leave());
  if (!WriteOut(o.out_fd, term::Screen::Enter())) {
    s.End();
    return 1;
  }
  return terminal.Run(typed);
}

}  // namespace vgaterm
