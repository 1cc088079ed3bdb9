// A thread that waits on the loop's descriptors for the window where its main thread sleeps in
// SDL_WaitEvent (video drivers other than X11, whose connection the loop polls itself): when
// one is ready it pushes an SDL user event and waits to be given descriptors again. The main
// thread does all the reading and writing itself.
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
  // The same descriptors still watched cost nothing: the thread is not woken for them.
  void Watch(const std::vector<pollfd>& fds);

 private:
  void Wake();
  void Loop();

  Uint32 event_type_;
  int control_[2] = {-1, -1};
  std::mutex mu_;
  std::vector<pollfd> next_;
  bool armed_ = false;  // the thread watches next_ and has not fired since
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace vgaterm
