// doscmd /C LINE: runs one command line as the DOS interpreter would, then hands its final
// directory back to whoever started it.
#include <cstring>
#include <string>

#include "doscmd/doscmd.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

constexpr host::Usage kUsage = {
    "doscmd", "usage: doscmd /C COMMAND [ARGUMENTS...]\n",
    "Runs one DOS command line, as COMSPEC does for the menu program, and ends: a built-in\n"
    "(cd, cls, type, del, ren) or a program of the pack. The words after /C are the line.\n"};

bool IsSlashC(const char* arg) {
  return std::strncmp(arg, "/C", 2) == 0 || std::strncmp(arg, "/c", 2) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything can end the program: the hand-back runs on every way out, Ctrl-Break
  // included (the platform ends through exit()).
  HandBackDirectoryOnExit();
  // The platform passes the command tail split on blanks: /C and the words after it. A Linux
  // user's --help or --version can only come first, where a DOS caller puts /C.
  if (host::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 2) host::UsageError(kUsage, "no /C command line");
  if (!IsSlashC(argv[1])) {
    const std::string first = argv[1];
    if (first[0] == '-' || first[0] == '/') host::UsageError(kUsage, "unknown option " + first);
    host::UsageError(kUsage, "no /C before " + first);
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
