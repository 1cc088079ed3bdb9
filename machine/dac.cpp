#include "machine/dac.h"

namespace machine {

void DacPorts::Load(int mode) {
  *this = DacPorts{};
  colours = DefaultDac(mode);
}

int DacPorts::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacReadIndex:
      read_index = value;
      read_step = 0;
      reading = true;
      return -1;
    case kDacWriteIndex:
      write_index = value;
      write_step = 0;
      reading = false;
      return -1;
    case kDacData: {
      latch[write_step++] = value & 63;
      if (write_step < 3) return -1;
      write_step = 0;
      const int entry = write_index;
      for (int c = 0; c < 3; ++c) colours[entry * 3 + c] = latch[c];
      write_index = static_cast<std::uint8_t>(entry + 1);
      return entry;
    }
    default:
      return -1;
  }
}

std::uint8_t DacPorts::In(std::uint16_t port) {
  switch (port) {
    case kDacReadIndex:
      return reading ? 3 : 0;
    case kDacWriteIndex:
      return write_index;
    case kDacData: {
      const std::uint8_t v = colours[read_index * 3 + read_step];
      if (++read_step == 3) {
        read_step = 0;
        ++read_index;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

}  // namespace machine
