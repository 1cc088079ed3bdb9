// What vgaterm's window asks of X11 directly.
#pragma once

#include <SDL.h>

struct _XDisplay;  // Xlib's Display, left out here: its macros would reach every includer

namespace vgaterm {

// The window as X11 has it: the connection and the X window.
struct X11Window {
  _XDisplay* display = nullptr;
  unsigned long window = 0;  // Xlib's Window
};
// False when the window is not on X11.
bool X11Of(SDL_Window* window, X11Window& out);

// Names the window's class (WM_CLASS, both its parts) as `name`, which window managers and docks
// match against a desktop entry's StartupWMClass. Before the window is mapped, as the managers
// read it then. Nothing when the window is not on X11.
void X11SetClass(SDL_Window* window, const char* name);

// The descriptor of the window's X connection, on which its events arrive; -1 when the window
// is not on X11.
int X11ConnectionFd(SDL_Window* window);

}  // namespace vgaterm
