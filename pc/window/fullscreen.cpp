#include "pc/window/fullscreen.h"

#include <chrono>
#include <thread>
#include <vector>

#include "pc/window/x11.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace vgaterm {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// While it lives, X errors (a window named in a property that is gone) are not fatal.
class ErrorsIgnored {
 public:
  explicit ErrorsIgnored(Display* d) : d_(d) {
    XSync(d_, False);
    old_ = XSetErrorHandler(IgnoreError);
  }
  ~ErrorsIgnored() {
    XSync(d_, False);
    XSetErrorHandler(old_);
  }

 private:
  Display* d_;
  int (*old_)(Display*, XErrorEvent*);
};

// A property of format 32 as a list of values; empty when it is not set.
std::vector<unsigned long> Property(Display* d, Window w, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom got_type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &got_type,
                         &format, &n, &after, &data) == Success &&
      got_type == type && format == 32 && data) {
    const unsigned long* v = reinterpret_cast<const unsigned long*>(data);
    values.assign(v, v + n);
  }
  if (data) XFree(data);
  return values;
}

// A window manager runs that does full screen: its check window names itself (EWMH) and it
// lists the full-screen state among what it supports.
bool ManagerDoesFullScreen(Display* d) {
  ErrorsIgnored quiet(d);
  const Window root = DefaultRootWindow(d);
  const auto check = Property(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.size() != 1) return false;
  const auto self = Property(d, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (self.size() != 1 || self[0] != check[0]) return false;
  const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  for (unsigned long a : Property(d, root, "_NET_SUPPORTED", XA_ATOM)) {
    if (a == fullscreen) return true;
  }
  return false;
}

// The window is where `r` says on the screen, as the X server has it (SDL's own idea of its size
// follows what it asked for, not what happened).
bool Covers(const X11Window& xw, const SDL_Rect& r) {
  ErrorsIgnored quiet(xw.display);
  XWindowAttributes a;
  if (!XGetWindowAttributes(xw.display, xw.window, &a)) return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(xw.display, xw.window, a.root, 0, 0, &x, &y, &child)) return false;
  return x == r.x && y == r.y && a.width == r.w && a.height == r.h;
}

// A window manager may take a moment after SDL's own wait.
bool WaitCovers(const X11Window& xw, const SDL_Rect& r) {
  for (int i = 0; i < 30; ++i) {
    if (Covers(xw, r)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

#endif

}  // namespace

bool FullScreen::on() const {
  return covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool FullScreen::Toggle(std::string& error) {
  if (on()) {
    Leave();
    return true;
  }
  return Enter(error);
}

bool FullScreen::Enter(std::string& error) {
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_Rect screen;
  if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_GetWindowPosition(window_, &x_, &y_);
  SDL_GetWindowSize(window_, &w_, &h_);
#if defined(SDL_VIDEO_DRIVER_X11)
  X11Window xw;
  const bool x11 = X11Of(window_, xw);
  if (x11 && !ManagerDoesFullScreen(xw.display)) {
    // Nobody to ask: the X server moves and sizes the window as it is told.
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    SDL_RaiseWindow(window_);
    if (!WaitCovers(xw, screen)) {
      SDL_SetWindowSize(window_, w_, h_);
      SDL_SetWindowPosition(window_, x_, y_);
      error = "the window could not be made to cover the screen";
      return false;
    }
    covering_ = true;
    return true;
  }
#endif
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    error = SDL_GetError();
    return false;
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  if (x11 && !WaitCovers(xw, screen)) {
    // SDL took the screen's size for the window's when it asked: it gets the real one back.
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, w_, h_);
    SDL_SetWindowPosition(window_, x_, y_);
    error = "the window manager did not make the window full screen";
    return false;
  }
#endif
  return true;
}

void FullScreen::Leave() {
  if (covering_) {
    SDL_SetWindowSize(window_, w_, h_);
    SDL_SetWindowPosition(window_, x_, y_);
    covering_ = false;
    return;
  }
  SDL_SetWindowFullscreen(window_, 0);
}

}  // namespace vgaterm
