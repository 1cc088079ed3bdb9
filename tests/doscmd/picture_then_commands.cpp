// Stands in for the menu program: shows a picture, runs each argument after the first as a
// command line through the interpreter named by the first (as the gallery runs "cd gifs" with
// its picture shown), then writes the directory it ended in.
//   picture_then_commands [--key] INTERPRETER LINE...
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart("picture_then_commands");
  SetVideoMode(19);
  for (int i = 0; i < kVideoBytes; ++i) VideoMemory()[i] = static_cast<std::uint8_t>(i % 7 + 1);
  int first = 1;
  // --key: hold the picture until a key, so a script can tell when the commands begin.
  if (argc > 1 && std::string(argv[1]) == "--key") {
    ReadKeyCode();
    ++first;
  }
  if (argc <= first) PlatformExit(2);
  const char* interpreter = argv[first];
  for (int i = first + 1; i < argc; ++i) {
    if (ExecProgram(interpreter, std::string("/C ") + argv[i]) != 0) PlatformExit(2);
  }
  std::string dir;
  Check(GetCurrentDir(dir));
  Check(ConsoleWriteLine("now in " + dir));
  PlatformExit(0);
}
