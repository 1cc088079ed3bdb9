// Shows each key as it comes, for the key-to-screen time: in text mode the key's character at
// the cursor; with "picture", the whole picture in the colour whose index is the key's code.
// Esc ends it.
#include <cstring>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart("keys");
  const bool picture = argc > 1 && std::strcmp(argv[1], "picture") == 0;
  if (picture) SetVideoMode(19);
  for (;;) {
    const std::uint8_t key = ReadKeyCode();
    if (key == 27) break;
    if (picture) {
      std::memset(VideoMemory(), key, kVideoBytes);
    } else {
      Check(ConsoleWrite(std::string(1, static_cast<char>(key))));
    }
  }
  if (picture) SetVideoMode(3);
  PlatformExit(0);
}
