// doscmd /C LINE: runs one command line as the DOS interpreter would, then hands its final
// directory back to whoever started it.
#include <cstdio>
#include <cstring>
#include <string>

#include "doscmd/doscmd.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Before anything can end the program: the hand-back runs on every way out, Ctrl-Break
  // included (the platform ends through exit()).
  HandBackDirectoryOnExit();
  // The platform passes the command tail split on blanks: /C and the words after it.
  if (argc < 2 || (std::strncmp(argv[1], "/C", 2) != 0 && std::strncmp(argv[1], "/c", 2) != 0)) {
    std::fputs("usage: doscmd /C COMMAND [ARGUMENTS...]\n", stderr);
    return 1;
  }
  std::string line = argv[1] + 2;  // "/Ccd" as well as "/C cd"
  for (int i = 2; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  PlatformStart("doscmd", ConsoleStart::kLeave);
  doscmd::RunLine(line);
  PlatformExit(0);
}
