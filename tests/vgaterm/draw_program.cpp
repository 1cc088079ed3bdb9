// The end-to-end program: a picture through the DAC ports and video memory, a key, then text.
#include <string>

#include "platform/platform.h"
#include "tests/support/pattern.h"

int main() {
  PlatformStart("draw");
  SetVideoMode(19);
  OutPort(kDacWriteIndex, 0);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t rgb[3];
    support::pattern::Entry(i, rgb);
    for (std::uint8_t c : rgb) OutPort(kDacData, c);
  }
  std::uint8_t* vm = VideoMemory();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) vm[y * kScreenWidth + x] = support::pattern::Pixel(x, y);
  }
  const int key = ReadKeyCode();
  const int scan = key == 0 ? ReadKeyCode() : -1;
  SetVideoMode(3);
  Check(ConsoleWriteLine("key " + std::to_string(key) + " " + std::to_string(scan)));
  Check(ConsoleWrite("\x1b[1;33m\xC9\xCD\xBB done"));
  PlatformExit(0);
}
