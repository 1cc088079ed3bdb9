// doscmd /C LINE: runs one command line as the DOS interpreter would, then hands its final
// directory back to whoever started it.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doscmd/doscmd.h"
#include "platform/platform.h"

namespace {

// The caller's hand-back descriptor, taken out of the environment and kept from the
// programs this run starts: they would otherwise hand their own directory to our caller.
int TakeCwdDescriptor() {
  const char* value = std::getenv("DOS_CWD_FD");
  if (value == nullptr) return -1;
  char* end = nullptr;
  long fd = std::strtol(value, &end, 10);
  bool valid = end != value && *end == '\0' && fd >= 0 && fd <= INT_MAX;
  unsetenv("DOS_CWD_FD");
  if (!valid || fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return -1;
  return static_cast<int>(fd);
}

int g_cwd_fd = -1;

// Runs on every way out, Ctrl-Break included (the platform ends through exit()).
void HandBackDirectory() {
  int fd = g_cwd_fd;
  g_cwd_fd = -1;
  if (fd < 0) return;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) {
    std::size_t len = std::strlen(cwd);
    // A caller that cannot take it keeps its own directory; nothing to report.
    [[maybe_unused]] ssize_t written = write(fd, cwd, len);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  g_cwd_fd = TakeCwdDescriptor();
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
  std::atexit(HandBackDirectory);
  PlatformStart("doscmd", ConsoleStart::kLeave);
  doscmd::RunLine(line);
  PlatformExit(0);
}
