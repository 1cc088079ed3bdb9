// An X server of the caller's own for vgaterm's window: Xvfb without a window manager, its
// screen read straight from the file it keeps it in, keys typed through XTest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

struct _XDisplay;

namespace support {

// A session bus address where nothing listens, as on a desktop whose bus answers at once:
// without one, libdbus would start dbus-launch through the display.
inline constexpr char kNoSessionBus[] = "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus";

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};

class Xvfb {
 public:
  // A width x height screen at 24 bits; display() is empty when no server could be started.
  Xvfb(int width, int height);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }
  // `c` with its SDL window on this server: DISPLAY and kNoSessionBus added to its environment,
  // the caller's Wayland display and SDL video driver taken out of it.
  Command OnDisplay(Command c) const;
  int width() const { return width_; }
  int height() const { return height_; }

  // The screen as it is at this moment, 0xRRGGBB (0 outside it or without a server).
  std::uint32_t Pixel(int x, int y) const;
  // A copy of the rectangle `r` of the screen.
  Image Grab(const ScreenRect& r) const;
  Image Grab() const { return Grab({0, 0, width_, height_}); }

  // A key pressed or released through XTest, by its X keysym name ("F11", "Return", "Alt_L",
  // "a"), and sent on at once. False when the name or the server is unknown.
  bool Press(const std::string& keysym);
  bool Release(const std::string& keysym);
  bool Tap(const std::string& keysym) { return Press(keysym) && Release(keysym); }

  // Presses `key` in vgaterm's window once it is mapped, with the program `xdotool`: the focus
  // given to it, then the key as the keyboard's (a key sent to the window itself would outlive
  // a window it closes). False with `error` set when xdotool fails.
  bool FocusAndPress(const std::string& xdotool, const std::string& key,
                     std::string& error) const;

  // Makes the server look as if a window manager ran that does full screen (EWMH), and does
  // nothing: one that refuses a window full screen, as far as the window can tell.
  bool PretendFullScreenManager();

  // Makes the server look as if a window manager had taken the top-level windows' maps for
  // itself and then never did one (a manager that hangs, or is exiting): their map requests
  // come to this connection, and nothing maps them. False when another client has them.
  bool RedirectMaps();
  // Whether a map request came within `timeout_ms`, after RedirectMaps.
  bool MapRequested(int timeout_ms);

  // Asks the mapped top-level window to close, as a window manager's close button does
  // (WM_DELETE_WINDOW); false when none is mapped.
  bool AskToClose();

  // Where the mapped top-level window is (the only one, with no window manager); false when
  // none is mapped.
  bool TopWindow(ScreenRect& out);

 private:
  bool Connect();
  void Stop();
  bool Send(const std::string& keysym, bool down);
  unsigned long MappedTop();  // the mapped top-level window's id, or 0

  int width_, height_;
  std::string display_;
  std::unique_ptr<ScratchDir> fb_dir_;
  std::unique_ptr<Process> server_;
  const std::uint8_t* fb_ = nullptr;  // the mapped screen file
  std::size_t fb_size_ = 0;
  const std::uint8_t* pixels_ = nullptr;
  std::size_t stride_ = 0;
  _XDisplay* x_ = nullptr;  // the connection for keys and windows
};

}  // namespace support
