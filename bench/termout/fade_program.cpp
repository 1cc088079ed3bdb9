// The test picture (every pixel differs from its neighbours) in the default colours, shown whole
// for 300 ms, then in its own colours faded to black through the DAC ports a step at a time, as
// the menu's fades are: 64 steps, one a refresh once paced.
#include <unistd.h>

#include "platform/platform.h"
#include "tests/support/pattern.h"

int main() {
  PlatformStart("termfade");
  SetVideoMode(19);
  std::uint8_t dac[256][3];
  for (int i = 0; i < 256; ++i) support::pattern::Entry(i, dac[i]);
  std::uint8_t* vm = VideoMemory();
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) vm[y * kScreenWidth + x] = support::pattern::Pixel(x, y);
  GetTime();  // the picture is finished: it goes to the screen
  usleep(300000);
  for (int step = 0; step <= 64; ++step) {
    OutPort(kDacWriteIndex, 0);
    for (auto& entry : dac) {
      for (std::uint8_t& c : entry) {
        OutPort(kDacData, c);
        if (c > 0) --c;
      }
    }
  }
  SetVideoMode(3);
  PlatformExit(0);
}
