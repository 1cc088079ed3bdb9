// vorn: the info viewer. Runs in vgaterm or in an ordinary terminal alike.
#include <cstdio>
#include <cstring>

#include "info/info.h"
#include "platform/platform.h"
#include "posix/posix.h"

int main(int argc, char** argv) {
  // Other arguments are left alone, as the viewer always did.
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs("usage: vorn\nShows the pack's info pages; the keys are on its screen.\n"
               "  --help     this text\n  --version  the version\n",
               stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    posix::PrintVersion("vorn");
    return 0;
  }
  PlatformStart("vorn");
  InfoPages();
  PlatformExit(0);
}
