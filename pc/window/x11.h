// What vgaterm's window asks of X11 directly.
#pragma once

#include <SDL.h>

namespace vgaterm {

// The descriptor of the window's X connection, on which its events arrive; -1 when the window
// is not on X11.
int X11ConnectionFd(SDL_Window* window);

}  // namespace vgaterm
