#include "pc/window/x11.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

#include <string>
#include <type_traits>

namespace vgaterm {

bool X11Of(SDL_Window* window, X11Window& out) {
#if defined(SDL_VIDEO_DRIVER_X11)
  static_assert(std::is_same_v<decltype(out.window), Window>);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  out = {info.info.x11.display, info.info.x11.window};
  return true;
#else
  (void)window;
  (void)out;
  return false;
#endif
}

void X11SetClass(SDL_Window* window, const char* name) {
#if defined(SDL_VIDEO_DRIVER_X11)
  X11Window xw;
  if (!X11Of(window, xw)) return;
  std::string copy = name;  // XClassHint's fields are not const
  XClassHint hint{copy.data(), copy.data()};
  XSetClassHint(xw.display, xw.window, &hint);
#else
  (void)window;
  (void)name;
#endif
}

int X11ConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  X11Window xw;
  if (X11Of(window, xw)) return ConnectionNumber(xw.display);
#else
  (void)window;
#endif
  return -1;
}

}  // namespace vgaterm
