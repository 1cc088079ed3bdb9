// One program on the console: the pty, the console driver it writes to, the keys going back,
// the 70 Hz pacing, and the loop every output runs it in. Only Run() sleeps; the rest never
// blocks.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "machine/screen.h"
#include "pc/adapter/console.h"
#include "pc/runtime/pty.h"
#include "pc/adapter/vga.h"

namespace vgaterm {

namespace sound {
class Card;
}

using Clock = std::chrono::steady_clock;

// The VGA's refresh in both modes.
constexpr auto kRefresh = std::chrono::nanoseconds(1'000'000'000 / machine::kRefreshHz);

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

// Sees the screen at the refreshes of the session's 70 Hz grid (a recording). Session::Run calls
// it before each step, so the state it is shown is the one every refresh since the last call
// showed.
class RefreshWatcher {
 public:
  virtual ~RefreshWatcher() = default;
  // The refreshes up to `now` showed `s`; `ended`: the program has ended.
  virtual void Refresh(Clock::time_point now, const vga::State& s, bool ended) = 0;
  // When it wants calling next at the latest (Clock::time_point::max(): not before a step).
  virtual Clock::time_point NextRefresh() const = 0;
};

// Milliseconds from `now` to `wake` for a wait, at most a minute.
int WaitMs(Clock::time_point now, Clock::time_point wake);

// Keys and console replies waiting for the program, in items as they came (a key, what one
// read of the terminal gave, one write's replies), written in that order. At most kMax bytes
// wait: past it whole items are dropped, the oldest reply first, and a key only when keys
// alone pass the bound (the oldest, never the newest); never the item partly written, so a
// program that never reads cannot grow vgaterm, and what it reads later is never half a key
// or a reply. Replies are never worth a key: the keys are what the user typed.
class InputBacklog {
 public:
  static constexpr std::size_t kMax = 64 * 1024;

  // An item longer than kMax keeps only its last kMax bytes.
  void PushKeys(std::string_view item) { Push(item, keys_); }
  void PushReply(std::string_view item) { Push(item, replies_); }
  bool empty() const { return keys_.empty() && replies_.empty(); }
  std::size_t size() const { return bytes_; }
  // The unwritten rest of the oldest item.
  std::string_view front() const {
    return std::string_view((OldestIsKey() ? keys_ : replies_).front().bytes)
        .substr(front_written_);
  }
  // `n` bytes of front() were written.
  void Written(std::size_t n);
  void clear();

 private:
  struct Item {
    std::string bytes;
    std::uint64_t order;  // when it came
  };
  using Queue = std::deque<Item>;

  void Push(std::string_view item, Queue& queue);
  // Whether the oldest item is a key (else a reply).
  bool OldestIsKey() const {
    return !keys_.empty() && (replies_.empty() || keys_.front().order < replies_.front().order);
  }
  // Drops the oldest item of `queue` that is not begun, and not its newest unless
  // `newest_too`; false when there is none.
  bool DropOldest(Queue& queue, bool newest_too);

  Queue keys_, replies_;
  std::uint64_t next_order_ = 0;
  std::size_t front_written_ = 0;
  std::size_t bytes_ = 0;
};

class Session {
 public:
  // The console's key is made here, fresh for every session.
  explicit Session(vga::State& state) : state_(state), key_(NewKey()), console_(state, key_) {}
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
  bool held() const { return held_; }
  // The refresh that releases what is held.
  Clock::time_point release_at() const { return release_at_; }
  // Lets what is held go on once its refresh has come.
  void Tick(Clock::time_point now) {
    if (held_ && now >= release_at_) held_ = false;
  }
  // The time of the refresh after `now`, on a fixed 70 Hz grid.
  Clock::time_point NextTick(Clock::time_point now) const;
  // Refresh 0 of that grid: the program's start.
  Clock::time_point epoch() const { return start_; }

  // Shows the screen to `w` at every refresh from now on (null: to nobody).
  void Watch(RefreshWatcher* w) { watcher_ = w; }

  // Wants POLLIN: not held and the output not ended.
  bool wants_read() const { return !held_ && !output_ended_ && !drained_; }

  // Keys typed (a stream of whole keys, docs/keys.md) for the program, one item of the backlog;
  // written without blocking as the pty takes them. Ctrl-Break among them is no byte: it goes
  // to the program at once (Break), whatever waits before it.
  void SendKeys(std::string_view keys);
  // Ctrl-Break: SIGINT to the program running on the pty now.
  void Break();
  // Bytes waiting to be written to the program.
  std::size_t input_waiting() const { return input_.size(); }
  void FlushInput();
  bool wants_write() const { return !input_.empty() && !ended_; }

  // Reaps the child if it has ended. The program counts as ended once it is reaped and its
  // output is read to the end (or nothing more is waiting).
  void CheckChild();
  bool ended() const { return ended_ && (output_ended_ || drained_) && !has_pending(); }
  bool child_reaped() const { return ended_; }
  int exit_code() const { return exit_code_; }

  // Ends the program's process group (SIGHUP, then SIGKILL after `grace_ms`).
  int End(int grace_ms = 500);

  // What a wake-up does: lets go what is held once its refresh has come and, until the program
  // has ended, reads its output, writes its input and notices its end.
  void Step(bool paced);

  // Steps and waits, with vgaterm's signals and the output's own waits, until the output ends
  // the loop (0) or a terminating signal comes (returned).
  int Run(Output& output, bool paced = true);

  vga::State& state() { return state_; }

 private:
  bool has_pending() const { return pending_pos_ < pending_len_; }
  // Feeds held-back bytes to the console; true if it stopped at a refresh point.
  bool Consume(bool paced);
  // The signal pipe and the pty, each with what the session waits for on it.
  void AddWaits(std::vector<pollfd>& fds) const;
  // When the session wants stepping even with nothing ready.
  Clock::time_point NextWake(Clock::time_point now) const;

  // A random key for the graphics commands (machine/protocol.h); empty if none could be had.
  static std::string NewKey();

  vga::State& state_;
  const std::string key_;  // before console_, which is made with it
  vga::Console console_;
  sound::Card* sound_ = nullptr;
  Child child_;
  Clock::time_point start_ = Clock::now();

  // Bytes read from the pty but not yet interpreted (paced: waiting for the next tick).
  std::vector<std::uint8_t> buf_ = std::vector<std::uint8_t>(64 * 1024);
  std::size_t pending_pos_ = 0, pending_len_ = 0;

  InputBacklog input_;
  bool held_ = false;
  Clock::time_point release_at_{};
  bool output_ended_ = false;  // EOF or EIO: nobody has the terminal open any more
  bool drained_ = false;       // child reaped and a read found nothing
  bool ended_ = false;
  int exit_code_ = 0;
  RefreshWatcher* watcher_ = nullptr;
};

}  // namespace vgaterm
