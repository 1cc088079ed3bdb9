#include "pc/window/x11.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

#include <csignal>
#include <string>
#include <type_traits>

#include "pc/host/signals.h"

namespace vgaterm {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The window X11WatchWindow watches, and what has come of it; Xlib calls the handlers on
// whichever thread made the request, so they only set flags.
volatile unsigned long g_window = 0;
volatile std::sig_atomic_t g_gone = 0;
XErrorHandler g_before = nullptr;

int OnError(Display* display, XErrorEvent* e) {
  if (g_window != 0 && e->resourceid == g_window) {
    g_gone = 1;
    return 0;
  }
  return g_before ? g_before(display, e) : 0;
}

int OnConnectionLost(Display*) {
  EndNow("vgaterm: the connection to the display is lost; ending the program\n", 1);
}

}  // namespace
#endif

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

void X11WatchWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  X11Window xw;
  if (!X11Of(window, xw)) return;
  g_window = xw.window;
  // Once: a second call would take this handler for the one before.
  if (!g_before) g_before = XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
  (void)window;
#endif
}

bool X11WindowGone(const SDL_Event* event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event && event->type == SDL_SYSWMEVENT && event->syswm.msg &&
      event->syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event->syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == g_window) g_gone = 1;
  }
  return g_gone != 0;
#else
  (void)event;
  return false;
#endif
}

void X11DestroyWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  X11Window xw;
  const bool x11 = X11Of(window, xw);
  SDL_DestroyWindow(window);
  if (x11) XSync(xw.display, False);
#else
  SDL_DestroyWindow(window);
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
