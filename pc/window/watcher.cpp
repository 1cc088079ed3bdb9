#include "pc/window/watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vgaterm {

FdWatcher::FdWatcher(Uint32 event_type) : event_type_(event_type) {
  if (pipe2(control_, O_CLOEXEC | O_NONBLOCK) != 0) control_[0] = control_[1] = -1;
  thread_ = std::thread([this] { Loop(); });
}

FdWatcher::~FdWatcher() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  Wake();
  thread_.join();
  close(control_[0]);
  close(control_[1]);
}

namespace {

bool SameWatch(const std::vector<pollfd>& a, const std::vector<pollfd>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const pollfd& x, const pollfd& y) {
    return x.fd == y.fd && x.events == y.events;
  });
}

}  // namespace

void FdWatcher::Watch(const std::vector<pollfd>& fds) {
  {
    std::lock_guard lock(mu_);
    if (armed_ && SameWatch(fds, next_)) return;
    next_ = fds;
    armed_ = false;
  }
  Wake();
}

// A full pipe drops the byte: the thread has one to wake on already.
void FdWatcher::Wake() {
  const char b = 1;
  ssize_t ignored = write(control_[1], &b, 1);
  (void)ignored;
}

void FdWatcher::Loop() {
  std::vector<pollfd> fds;  // the control pipe, then what is watched
  bool armed = false;
  for (;;) {
    if (!armed) fds.resize(1);
    fds[0] = {control_[0], POLLIN, 0};
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      char buf[64];
      while (read(control_[0], buf, sizeof buf) > 0) {
      }
      std::lock_guard lock(mu_);
      if (quit_) return;
      fds.resize(1);
      fds.insert(fds.end(), next_.begin(), next_.end());
      armed = armed_ = true;
      continue;
    }
    const bool ready =
        std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& p) { return p.revents != 0; });
    if (armed && ready) {
      armed = false;
      {
        std::lock_guard lock(mu_);
        armed_ = false;
      }
      SDL_Event ev{};
      ev.type = event_type_;
      SDL_PushEvent(&ev);
    }
  }
}

}  // namespace vgaterm
