// The screen stream the platform writes to vgaterm (docs/protocol.md): the program's side of
// the adapter (video memory and the DAC's ports) and the commands that bring vgaterm's copy up
// to date. Pure: nothing here touches a descriptor, so the tests and the fuzz targets drive it
// directly.
#pragma once

#include <cstdint>
#include <string>

#include "machine/dac.h"
#include "platform/platform.h"

namespace platform_internal {

// The program's side of the adapter and the copy of what vgaterm holds.
struct Screen {
  std::uint8_t memory[kVideoBytes] = {};  // what the program writes (VideoMemory)
  std::uint8_t held[kVideoBytes] = {};    // what was last sent
  bool held_known = false;                // false: vgaterm may hold anything (after an exec)
  machine::DacPorts dac;                  // the shadow DAC and its ports
  std::string key;                        // in every command's header: vgaterm's VGATERM_KEY

  // The P command being collected: colours stored since the last index write or flush.
  int p_first = -1;
  std::string p_rgb;
};

// Loads the adapter's default colours for `mode` and clears the port state.
void ScreenResetDac(Screen& s, std::uint8_t mode);

// Port writes and reads (3C7h, 3C8h, 3C9h); other ports are ignored and read as 0xFF.
// A write of 3C8h sends what is pending (DAC and video) to `out` before it starts a new
// P command.
void ScreenOutPort(Screen& s, std::uint16_t port, std::uint8_t value, std::string& out);
std::uint8_t ScreenInPort(Screen& s, std::uint16_t port);

// Appends the collected P command, if any.
void ScreenFlushDac(Screen& s, std::string& out);

// Appends the changed spans of video memory (`ESC _ W o;n :` + bytes) and `ESC _ V :` when
// anything changed. A span runs on over unchanged gaps shorter than a header. When vgaterm's
// copy is unknown and the program has drawn, the whole picture goes. True if anything was sent.
bool ScreenFlushVideo(Screen& s, std::string& out);

// Everything pending, in order: the P command, then the video.
bool ScreenSync(Screen& s, std::string& out);

// BIOS mode set: drops what is pending (the mode set blanks and reloads the colours anyway),
// sends `ESC[=Nh`, zeroes both copies of video memory and loads the default DAC. Modes other
// than 0-3 and 19 are ignored, as the BIOS ignores modes the adapter lacks.
void ScreenSetMode(Screen& s, std::uint8_t mode, std::string& out);

}  // namespace platform_internal
