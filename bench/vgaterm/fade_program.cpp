// A 20-step fade of all 256 colours to black through the DAC ports, as the menu's fades do.
#include "platform/platform.h"

int main() {
  PlatformStart("fade");
  SetVideoMode(19);
  for (int step = 19; step >= 0; --step) {
    OutPort(kDacWriteIndex, 0);
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) OutPort(kDacData, static_cast<std::uint8_t>((i % 64) * step / 20));
    }
  }
  SetVideoMode(3);
  PlatformExit(0);
}
