// Full screen for vgaterm's window, with or without a window manager. Where one that does full
// screen runs (or the display is not X11), SDL asks it; on X11 without one the window covers
// the screen itself, which the X server then allows. On X11 every change is checked against
// the window's real place on the screen: one that did not happen is undone, so the window
// stays as it was.
#pragma once

#include <SDL.h>

#include <string>

namespace vgaterm {

class FullScreen {
 public:
  explicit FullScreen(SDL_Window* window) : window_(window) {}

  bool on() const;
  // Full screen on or off; false with `error` when it could not be had (the window is then as
  // it was).
  bool Toggle(std::string& error);

 private:
  bool Enter(std::string& error);
  void Leave();

  SDL_Window* window_;
  bool covering_ = false;  // the window covers the screen by itself (no window manager)
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;  // its place before
};

}  // namespace vgaterm
