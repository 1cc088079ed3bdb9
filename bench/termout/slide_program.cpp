// A slide show without waits: 60 different pictures back to back, each finished by a clock read,
// as the menu's slide show finishes its pictures.
#include "platform/platform.h"
#include "tests/support/pattern.h"

int main() {
  PlatformStart("slides");
  SetVideoMode(19);
  std::uint8_t* vm = VideoMemory();
  for (int k = 0; k < 60; ++k) {
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        vm[y * kScreenWidth + x] = support::pattern::Pixel(x, y, k * 11);
    GetTime();
  }
  SetVideoMode(3);
  PlatformExit(0);
}
