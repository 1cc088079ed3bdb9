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

// From now on, errors about the window itself are noted and otherwise ignored: they are what
// its requests under way meet when someone else destroys it (xdotool windowclose, a window
// manager's kill), and that is the window closed, not vgaterm's fault. Other errors go to the
// handler there was (SDL's, then Xlib's, which ends the process). A connection lost ends the
// program and vgaterm at once, with a line that says so (Xlib's own would not end the program).
// Nothing when the window is not on X11.
void X11WatchWindow(SDL_Window* window);

// Whether the window was destroyed by someone else: an error about it came, or `event` (SDL's
// event of an X event, SDL_SYSWMEVENT, or null) tells of its destruction.
bool X11WindowGone(const SDL_Event* event);

// Destroys the window. On X11 it then waits for the server's answers, so that an error about a
// window someone else destroyed first comes while X11WatchWindow's handler takes it, not
// Xlib's when SDL closes the display.
void X11DestroyWindow(SDL_Window* window);

// The descriptor of the window's X connection, on which its events arrive; -1 when the window
// is not on X11.
int X11ConnectionFd(SDL_Window* window);

}  // namespace vgaterm
