// Stands in for the menu program: shows a picture, runs each argument after the first as a
// command line through the interpreter named by the first (as the gallery runs "cd gifs" with
// its picture shown), then writes the directory it ended in.
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart("picture_then_commands");
  SetVideoMode(19);
  for (int i = 0; i < kVideoBytes; ++i) VideoMemory()[i] = static_cast<std::uint8_t>(i % 7 + 1);
  for (int i = 2; i < argc; ++i) {
    if (ExecProgram(argv[1], std::string("/C ") + argv[i]) != 0) PlatformExit(2);
  }
  std::string dir;
  Check(GetCurrentDir(dir));
  Check(ConsoleWriteLine("now in " + dir));
  PlatformExit(0);
}
