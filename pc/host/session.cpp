#include "pc/host/session.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "machine/protocol.h"
#include "pc/host/signals.h"
#include "pc/runtime/report.h"
#include "pc/sound/card.h"

namespace vgaterm {

Clock::time_point Output::AddWaits(std::vector<pollfd>&, Clock::time_point) {
  return Clock::time_point::max();
}

void Output::Wait(std::vector<pollfd>& fds, Clock::time_point wake) {
  poll(fds.data(), fds.size(), WaitMs(Clock::now(), wake));
}

bool Output::HandleInput(const std::vector<pollfd>&, Clock::time_point) { return true; }

int WaitMs(Clock::time_point now, Clock::time_point wake) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

Session::~Session() {
  if (child_.pid > 0 && !ended_) End(200);
  if (child_.master_fd >= 0) close(child_.master_fd);
}

std::string Session::NewKey() {
  std::uint8_t bytes[machine::protocol::kKeyLength / 2];
  ssize_t n;
  do {
    n = getrandom(bytes, sizeof bytes, 0);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof bytes)) return {};
  return machine::protocol::KeyFromBytes(bytes);
}

bool Session::Start(const std::vector<std::string>& argv, const std::string& comspec,
                    std::string& error) {
  if (link_.key().empty()) {
    error = "cannot make the console's key: getrandom gave no random bytes";
    return false;
  }
  link_.Start(Clock::now());
  const int sound_fd = sound_ ? sound_->program_fd() : -1;
  if (!SpawnOnPty(argv, comspec, link_.key(), sound_fd, child_, error)) return false;
  SetProgramGroup(child_.pid);
  if (sound_) sound_->ProgramStarted();
  return true;
}

void Session::Pump(bool paced, std::size_t budget) {
  std::size_t taken = 0;
  while (!link_.held() && taken < budget) {
    if (link_.has_pending()) {
      taken += link_.Interpret(paced);
      for (std::string& line : link_.TakeErrorLines()) {
        if (!hold_lines_) {
          std::fputs(ProgramLine(line).c_str(), stderr);
        } else if (held_lines_.size() < kHeldLines) {
          held_lines_.push_back(std::move(line));
        } else {
          ++lines_left_out_;
        }
      }
      // The console's replies, if it had any.
      if (!link_.input().empty()) FlushInput();
      continue;
    }
    if (output_ended_ || child_.master_fd < 0) return;
    const std::span<std::uint8_t> space = link_.space();
    const ssize_t n = read(child_.master_fd, space.data(), space.size());
    if (n > 0) {
      link_.Received(static_cast<std::size_t>(n));
      drained_ = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The kernel hands over what a finished program wrote before it answers EAGAIN, so a
      // reaped child with nothing left to read is done even if someone else holds the pty.
      if (ended_) drained_ = true;
      return;
    }
    // 0 or EIO: the last holder of the terminal closed it.
    output_ended_ = true;
    return;
  }
}

void Session::PutHeldLines() {
  for (const std::string& line : held_lines_) std::fputs(ProgramLine(line).c_str(), stderr);
  if (lines_left_out_ > 0) {
    std::fprintf(stderr, "vgaterm: %zu more lines of the programs left out\n", lines_left_out_);
  }
  held_lines_.clear();
  lines_left_out_ = 0;
}

void Session::SendKeys(std::string_view keys) {
  link_.SendKeys(keys, [this] {
    FlushInput();
    Break();
  });
  FlushInput();
}

void Session::Break() {
  if (ended_) return;
  InterruptForeground(child_);
  broke_ = true;
}

void Session::FlushInput() {
  InputBacklog& input = link_.input();
  while (!input.empty() && !ended_ && child_.master_fd >= 0) {
    const std::string_view next = input.front();
    const ssize_t n = write(child_.master_fd, next.data(), next.size());
    if (n > 0) {
      input.Written(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) input.clear();  // the terminal is gone
    return;
  }
}

void Session::CheckChild() {
  if (ended_ || child_.pid <= 0) return;
  if (ReapChild(child_, exit_code_)) Ended();
}

int Session::End(int grace_ms) {
  if (child_.pid > 0 && !ended_) {
    exit_code_ = EndChild(child_, grace_ms, ended_as_asked_);
    Ended();
    drained_ = true;
  }
  return exit_code_;
}

void Session::Ended() {
  ended_ = true;
  SetProgramGroup(0);  // reaped: its number may be another's now
  link_.ProgramEnded();
}

void Session::Step(bool paced) {
  // The sound plays on after the program: a player's last tenth of a second.
  if (sound_) sound_->Step(Clock::now());
  Tick(Clock::now());
  if (ended()) return;
  Pump(paced);
  FlushInput();
  CheckChild();
  if (child_reaped()) Pump(paced);  // take what it wrote before it ended
}

void Session::AddWaits(std::vector<pollfd>& fds) const {
  fds.push_back({SignalFd(), POLLIN, 0});
  pollfd pty{fd(), 0, 0};
  if (wants_read()) pty.events |= POLLIN;
  if (wants_write()) pty.events |= POLLOUT;
  // A hung-up pty reports POLLHUP whatever is asked: leave it out while nothing is wanted.
  if (pty.events == 0) pty.fd = -1;
  fds.push_back(pty);
  if (sound_) sound_->AddWaits(fds);
}

Clock::time_point Session::NextWake(Clock::time_point now) const {
  Clock::time_point wake = Clock::time_point::max();
  if (link_.held()) wake = link_.release_at();
  // A reaped child with data still arriving: look again soon rather than sleep long.
  if (child_reaped() && !ended()) wake = std::min(wake, now + std::chrono::milliseconds(5));
  if (sound_) wake = std::min(wake, sound_->NextWake(now));
  return wake;
}

int Session::Run(Output& output, bool paced) {
  std::vector<pollfd> fds;
  for (;;) {
    // What the refreshes since the last step showed, before this step changes it.
    if (watcher_) watcher_->Refresh(Clock::now(), state(), ended());
    Step(paced);
    const auto now = Clock::now();
    if (!output.Update(now)) return 0;
    fds.clear();
    AddWaits(fds);
    auto wake = std::min(NextWake(now), output.AddWaits(fds, now));
    if (watcher_) wake = std::min(wake, watcher_->NextRefresh());
    output.Wait(fds, wake);
    if (const int sig = TakeSignals()) return sig;
    if (!output.HandleInput(fds, Clock::now())) return 0;
  }
}

}  // namespace vgaterm
