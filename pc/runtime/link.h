// The console's two ways to the program, whatever carries the bytes (a pty here; a browser
// hands them over from memory): what the program writes goes through the console driver, paced
// to the VGA's refreshes, and what goes back (the keys typed, the console's replies) waits in
// the backlog until the program takes it. The host reads and writes the bytes; nothing here
// blocks, sleeps or makes a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/adapter/console.h"
#include "pc/adapter/vga.h"
#include "pc/runtime/backlog.h"
#include "pc/runtime/refresh.h"

namespace vgaterm {

class Link {
 public:
  // `key` is the console's key for the graphics commands (machine/protocol.h); the host makes
  // it, fresh for every program.
  Link(vga::State& state, std::string key)
      : state_(state), key_(std::move(key)), console_(state, key_) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  const std::string& key() const { return key_; }
  vga::State& state() { return state_; }
  // The DOS name the program handed over for its runtime error (vga::Console::failed_file).
  const std::string& failed_file() const { return console_.failed_file(); }
  // The lines the programs gave for vgaterm's standard error since the last call.
  std::vector<std::string> TakeErrorLines() { return console_.TakeErrorLines(); }

  // The refresh grid starts at `at`, the program's start.
  void Start(Clock::time_point at) { grid_.epoch = at; }
  Clock::time_point epoch() const { return grid_.epoch; }
  // The time of the refresh after `now`.
  Clock::time_point NextTick(Clock::time_point now) const { return grid_.Next(now); }

  // The program's output. Once every byte given is interpreted (!has_pending()), the host puts
  // the next ones into space() and says how many with Received().
  bool has_pending() const { return pending_pos_ < pending_len_; }
  std::span<std::uint8_t> space() { return buf_; }
  void Received(std::size_t n) {
    pending_pos_ = 0;
    pending_len_ = n;
  }
  // Interprets the pending bytes: all of them, or, paced, up to a palette write or a finished
  // picture, which holds the rest until the next refresh. The console's replies go into the
  // backlog. Returns the bytes taken.
  std::size_t Interpret(bool paced);

  // Paced and stopped at a refresh point: waits for the next refresh.
  bool held() const { return held_; }
  // The refresh that releases what is held.
  Clock::time_point release_at() const { return release_at_; }
  // Lets what is held go on once its refresh has come.
  void Tick(Clock::time_point now) {
    if (held_ && now >= release_at_) held_ = false;
  }

  // Keys typed (a stream of whole keys, docs/keys.md) for the program, one item of the backlog.
  // Ctrl-Break among them is no byte: `at_break` is called where it comes, with the keys
  // before it in the backlog, so that the host hands those over and breaks at once.
  void SendKeys(std::string_view keys, const std::function<void()>& at_break);
  // What waits for the program; the host writes from its front.
  InputBacklog& input() { return input_; }
  const InputBacklog& input() const { return input_; }

  // The program has ended: what waited for it goes, and nothing more is kept for it.
  void ProgramEnded() {
    ended_ = true;
    input_.clear();
  }

 private:
  vga::State& state_;
  const std::string key_;  // before console_, which is made with it
  vga::Console console_;
  RefreshGrid grid_;

  // Bytes given but not yet interpreted (paced: waiting for the next refresh).
  std::vector<std::uint8_t> buf_ = std::vector<std::uint8_t>(64 * 1024);
  std::size_t pending_pos_ = 0, pending_len_ = 0;
  bool held_ = false;
  Clock::time_point release_at_{};

  InputBacklog input_;
  bool ended_ = false;
};

}  // namespace vgaterm
