// vgaterm's window (SDL2): the monitor and the keyboard.
#pragma once

#include "pc/adapter/scale.h"
#include "pc/host/session.h"

namespace vgaterm {

class Recording;

struct WindowOptions {
  const char* title = "vgaterm";
  const char* wm_class = "vgaterm";  // the window's class, for desktop entries to match
  ScaleMode scale = ScaleMode::kSharp;
  // The window's size: zoom times 320x240, the screen's 4:3 at its smallest; 0 for what fits,
  // kShownWidth x kShownHeight or nine tenths of the desktop's height.
  int zoom = 0;
  bool fullscreen = false;  // full screen from the start
  Recording* recording = nullptr;  // what Scroll Lock starts and stops, if anything
};

// A window can be opened: a display is named and SDL reaches it (a driver that shows nothing
// counts only when asked for by name).
bool WindowAvailable();

// The largest --zoom: 5120x3840, more than any desktop has.
constexpr int kMaxZoom = 16;

// Runs until the program ends (and, after a failure, a key is pressed), the window is closed or
// vgaterm is told to stop. Returns vgaterm's exit code: the program's (0 when the window was
// closed and the program ended as asked), 1 when there is no window to be had, or 128 + the
// signal that stopped vgaterm. The caller has made sure of the
// font (SharedFont), so that its lack is told as such rather than as a missing window.
int RunWindow(Session& session, const WindowOptions& options);

}  // namespace vgaterm
