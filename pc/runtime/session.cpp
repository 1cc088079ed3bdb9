#include "pc/runtime/session.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace vgaterm {

Session::~Session() {
  if (child_.pid > 0 && !ended_) End(200);
  if (child_.master_fd >= 0) close(child_.master_fd);
}

bool Session::Start(const std::vector<std::string>& argv, const std::string& comspec,
                    std::string& error) {
  start_ = Clock::now();
  return SpawnOnPty(argv, comspec, child_, error);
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
  if (!reply.empty()) SendInput(reply);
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

void Session::SendInput(std::string_view bytes) {
  if (ended_) return;
  input_.append(bytes);
  FlushInput();
}

void Session::FlushInput() {
  while (!input_.empty() && !ended_ && child_.master_fd >= 0) {
    const ssize_t n = write(child_.master_fd, input_.data(), input_.size());
    if (n > 0) {
      input_.erase(0, static_cast<std::size_t>(n));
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

}  // namespace vgaterm
