// vorn: the info viewer. Runs in vgaterm or in an ordinary terminal alike.
#include "info/info.h"
#include "platform/platform.h"
#include "posix/posix.h"

int main(int argc, char** argv) {
  // Other arguments are left alone, as the viewer always did.
  if (posix::FirstArgumentHelp(argc, argv, "vorn", "usage: vorn\n",
                               "Shows the pack's info pages; the keys are on its screen.\n"
                               "  --help     this text\n  --version  the version\n") == 0) {
    return 0;
  }
  PlatformStart("vorn");
  InfoPages();
  PlatformExit(0);
}
