// One program on the console, on a pty: the link between them (pc/runtime/link.h: the console
// driver, the pacing to the refresh, the keys and replies going back) carried over the pty, the
// program's process, and the loop every output runs it in. Only Run() sleeps; the rest never
// blocks.
#pragma once

#include <poll.h>

#include <string>
#include <string_view>
#include <vector>

#include "pc/adapter/vga.h"
#include "pc/host/pty.h"
#include "pc/runtime/link.h"
#include "pc/runtime/refresh.h"

namespace vgaterm {

namespace sound {
class Card;
}

// What an output (headless, the terminal, the window) adds to the session's loop. Each turn of
// Session::Run steps the session, then calls Update, AddWaits, Wait and HandleInput in turn.
class Output {
 public:
  virtual ~Output() = default;
  // The session has just stepped: shows what changed. False ends the loop.
  virtual bool Update(Clock::time_point now) = 0;
  // Appends the output's own descriptors to wait on (after the session's) and returns when it
  // wants waking at the latest (Clock::time_point::max(): no deadline of its own).
  virtual Clock::time_point AddWaits(std::vector<pollfd>& fds, Clock::time_point now);
  // Sleeps until one of `fds` is ready or `wake` comes: poll(), unless the output has its own
  // queue to sleep on.
  virtual void Wait(std::vector<pollfd>& fds, Clock::time_point wake);
  // Woken: takes the output's own input, `fds` as the wait left them. False ends the loop.
  virtual bool HandleInput(const std::vector<pollfd>& fds, Clock::time_point now);
};

// Milliseconds from `now` to `wake` for a wait, at most a minute.
int WaitMs(Clock::time_point now, Clock::time_point wake);

class Session {
 public:
  // The console's key is made here, fresh for every session.
  explicit Session(vga::State& state) : link_(state, NewKey()) { link_.Start(Clock::now()); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // The sound device the program gets, attached before Start; not owned. The session's loop
  // runs it.
  void AttachSound(sound::Card& card) { sound_ = &card; }
  sound::Card* sound() { return sound_; }

  bool Start(const std::vector<std::string>& argv, const std::string& comspec,
             std::string& error);

  int fd() const { return child_.master_fd; }

  // Reads and interprets what the program wrote, at most `budget` bytes. Paced, it stops after a
  // palette write or a finished picture and reads nothing more until Tick() (the program waits
  // meanwhile: the pty fills up). Console replies go back on the input.
  void Pump(bool paced, std::size_t budget = 1 << 20);

  // Paced and stopped at a refresh point: waits for the next refresh.
  bool held() const { return link_.held(); }
  // The refresh that releases what is held.
  Clock::time_point release_at() const { return link_.release_at(); }
  // Lets what is held go on once its refresh has come.
  void Tick(Clock::time_point now) { link_.Tick(now); }
  // The time of the refresh after `now`, on a fixed 70 Hz grid.
  Clock::time_point NextTick(Clock::time_point now) const { return link_.NextTick(now); }
  // Refresh 0 of that grid: the program's start.
  Clock::time_point epoch() const { return link_.epoch(); }

  // Shows the screen to `w` at every refresh from now on (null: to nobody).
  void Watch(RefreshWatcher* w) { watcher_ = w; }

  // Wants POLLIN: not held and the output not ended.
  bool wants_read() const { return !held() && !output_ended_ && !drained_; }

  // Keys typed (a stream of whole keys, docs/keys.md) for the program, one item of the backlog;
  // written without blocking as the pty takes them. Ctrl-Break among them is no byte: it goes
  // to the program at once (Break), whatever waits before it.
  void SendKeys(std::string_view keys);
  // Ctrl-Break: SIGINT to the program running on the pty now.
  void Break();
  // The program ended by Ctrl-Break: with its exit code (255, the Ctrl-Break rule's) after one
  // was sent. The user's own doing, no failure to report.
  bool ended_by_break() const { return ended() && broke_ && exit_code_ == 255; }
  // Bytes waiting to be written to the program.
  std::size_t input_waiting() const { return link_.input().size(); }
  void FlushInput();
  bool wants_write() const { return !link_.input().empty() && !ended_; }

  // Reaps the child if it has ended. The program counts as ended once it is reaped and its
  // output is read to the end (or nothing more is waiting).
  void CheckChild();
  bool ended() const { return ended_ && (output_ended_ || drained_) && !link_.has_pending(); }
  bool child_reaped() const { return ended_; }
  int exit_code() const { return exit_code_; }

  // Ends the program's process group (SIGHUP, then SIGKILL after `grace_ms`); its exit code.
  int End(int grace_ms = 500);
  // It ended because End asked it to (within the grace), not by itself or killed.
  bool ended_as_asked() const { return ended_as_asked_; }

  // What a wake-up does: lets go what is held once its refresh has come and, until the program
  // has ended, reads its output, writes its input and notices its end.
  void Step(bool paced);

  // Steps and waits, with vgaterm's signals and the output's own waits, until the output ends
  // the loop (0) or a terminating signal comes (returned).
  int Run(Output& output, bool paced = true);

  vga::State& state() { return link_.state(); }
  // The DOS name the program handed over for the runtime error it ended with, if any.
  const std::string& failed_file() const { return link_.failed_file(); }

  // The lines the programs give for vgaterm's standard error (a GIF viewer's "not a GIF file")
  // go there as they come. An output that draws on the terminal standard error shows on holds
  // them (HoldLines) until it has given the terminal back (PutHeldLines): kHeldLines at most,
  // the rest counted.
  static constexpr std::size_t kHeldLines = 100;
  void HoldLines() { hold_lines_ = true; }
  void PutHeldLines();

 private:
  // The signal pipe and the pty, each with what the session waits for on it.
  void AddWaits(std::vector<pollfd>& fds) const;
  // When the session wants stepping even with nothing ready.
  Clock::time_point NextWake(Clock::time_point now) const;
  // The program has ended: nothing more goes to it.
  void Ended();

  // A random key for the graphics commands (machine/protocol.h); empty if none could be had.
  static std::string NewKey();

  Link link_;
  sound::Card* sound_ = nullptr;
  Child child_;
  bool output_ended_ = false;  // EOF or EIO: nobody has the terminal open any more
  bool drained_ = false;       // child reaped and a read found nothing
  bool ended_ = false;
  bool ended_as_asked_ = false;
  bool broke_ = false;  // a Ctrl-Break was sent
  int exit_code_ = 0;
  RefreshWatcher* watcher_ = nullptr;
  bool hold_lines_ = false;
  std::vector<std::string> held_lines_;
  std::size_t lines_left_out_ = 0;
};

}  // namespace vgaterm
