// A thread that waits on the loop's descriptors for the window, whose main thread sleeps in
// SDL_WaitEvent: when one is ready it pushes an SDL user event and waits to be given
// descriptors again. The main thread does all the reading and writing itself.
#pragma once

#include <SDL.h>
#include <poll.h>

#include <mutex>
#include <thread>
#include <vector>

namespace vgaterm {

class FdWatcher {
 public:
  // Pushes events of `event_type` (from SDL_RegisterEvents).
  explicit FdWatcher(Uint32 event_type);
  ~FdWatcher();
  FdWatcher(const FdWatcher&) = delete;
  FdWatcher& operator=(const FdWatcher&) = delete;

  // Watches `fds` for their events until one is ready, in place of what it watched before.
  void Watch(const std::vector<pollfd>& fds);

 private:
  void Wake();
  void Loop();

  Uint32 event_type_;
  int control_[2] = {-1, -1};
  std::mutex mu_;
  std::vector<pollfd> next_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace vgaterm
