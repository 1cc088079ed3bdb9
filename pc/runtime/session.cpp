#include "pc/runtime/session.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "machine/keys.h"
#include "machine/protocol.h"
#include "pc/runtime/signals.h"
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

void InputBacklog::Push(std::string_view item, Queue& queue) {
  if (item.size() > kMax) item.remove_prefix(item.size() - kMax);
  if (item.empty()) return;
  queue.push_back({std::string(item), next_order_++});
  bytes_ += item.size();
  while (bytes_ > kMax) {
    if (DropOldest(replies_, /*newest_too=*/true)) continue;
    if (!DropOldest(keys_, /*newest_too=*/false)) break;
  }
}

bool InputBacklog::DropOldest(Queue& queue, bool newest_too) {
  const bool holds_oldest = (&queue == &keys_) == OldestIsKey();
  const std::size_t at = front_written_ > 0 && holds_oldest ? 1 : 0;
  if (at >= queue.size() || (!newest_too && at + 1 == queue.size())) return false;
  bytes_ -= queue[at].bytes.size();
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void InputBacklog::Written(std::size_t n) {
  Queue& queue = OldestIsKey() ? keys_ : replies_;
  front_written_ += n;
  bytes_ -= n;
  if (front_written_ == queue.front().bytes.size()) {
    queue.pop_front();
    front_written_ = 0;
  }
}

void InputBacklog::clear() {
  keys_.clear();
  replies_.clear();
  front_written_ = 0;
  bytes_ = 0;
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
  if (key_.empty()) {
    error = "cannot make the console's key: getrandom gave no random bytes";
    return false;
  }
  start_ = Clock::now();
  const int sound_fd = sound_ ? sound_->program_fd() : -1;
  if (!SpawnOnPty(argv, comspec, key_, sound_fd, child_, error)) return false;
  if (sound_) sound_->ProgramStarted();
  return true;
}

Clock::time_point Session::NextTick(Clock::time_point now) const {
  const auto since = now - start_;
  const auto ticks = since / kRefresh + 1;
  return start_ + ticks * kRefresh;
}

bool Session::Consume(bool paced) {
  const std::uint8_t* data = buf_.data() + pending_pos_;
  const std::size_t len = pending_len_ - pending_pos_;
  const std::size_t n = console_.Write(data, len, paced);
  pending_pos_ += n;
  const std::string reply = console_.TakeReply();
  if (!reply.empty() && !ended_) {
    input_.PushReply(reply);
    FlushInput();
  }
  return paced && console_.stopped_at_frame();
}

void Session::Pump(bool paced, std::size_t budget) {
  std::size_t taken = 0;
  while (!held_ && taken < budget) {
    if (has_pending()) {
      const std::size_t before = pending_pos_;
      if (Consume(paced)) {
        held_ = true;
        release_at_ = NextTick(Clock::now());
      }
      taken += pending_pos_ - before;
      continue;
    }
    if (output_ended_ || child_.master_fd < 0) return;
    const ssize_t n = read(child_.master_fd, buf_.data(), buf_.size());
    if (n > 0) {
      pending_pos_ = 0;
      pending_len_ = static_cast<std::size_t>(n);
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

void Session::SendKeys(std::string_view keys) {
  if (ended_) return;
  // Whole keys: a 0 and the scan code after it are one, so Ctrl+2's 0 and 3 is no Ctrl-Break.
  std::size_t from = 0;
  for (std::size_t i = 0; i < keys.size(); i += keys[i] == '\0' ? 2 : 1) {
    if (static_cast<std::uint8_t>(keys[i]) != machine::kBreakCode) continue;
    input_.PushKeys(keys.substr(from, i - from));
    FlushInput();
    Break();
    from = i + 1;
  }
  if (from < keys.size()) {
    input_.PushKeys(keys.substr(from));
    FlushInput();
  }
}

void Session::Break() {
  if (!ended_) InterruptForeground(child_);
}

void Session::FlushInput() {
  while (!input_.empty() && !ended_ && child_.master_fd >= 0) {
    const std::string_view next = input_.front();
    const ssize_t n = write(child_.master_fd, next.data(), next.size());
    if (n > 0) {
      input_.Written(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) input_.clear();  // the terminal is gone
    return;
  }
}

void Session::CheckChild() {
  if (ended_ || child_.pid <= 0) return;
  if (ReapChild(child_, exit_code_)) {
    ended_ = true;
    input_.clear();
  }
}

int Session::End(int grace_ms) {
  if (child_.pid > 0 && !ended_) {
    exit_code_ = EndChild(child_, grace_ms);
    ended_ = true;
    drained_ = true;
    input_.clear();
  }
  return exit_code_;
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
  if (held_) wake = release_at_;
  // A reaped child with data still arriving: look again soon rather than sleep long.
  if (child_reaped() && !ended()) wake = std::min(wake, now + std::chrono::milliseconds(5));
  if (sound_) wake = std::min(wake, sound_->NextWake(now));
  return wake;
}

int Session::Run(Output& output, bool paced) {
  std::vector<pollfd> fds;
  for (;;) {
    // What the refreshes since the last step showed, before this step changes it.
    if (watcher_) watcher_->Refresh(Clock::now(), state_, ended());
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
