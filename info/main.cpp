// vorn: the info viewer. Runs in vgaterm or in an ordinary terminal alike.
#include <string>

#include "info/info.h"
#include "platform/host.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  constexpr host::Usage kUsage = {"vorn", "usage: vorn\n",
                                  "Shows the pack's info pages; the keys are on its screen.\n"};
  if (host::AnswerHelp(argc, argv, kUsage)) return 0;
  // As the DOS viewer, it takes nothing more.
  if (argc > 1) {
    const std::string a = argv[1];
    host::UsageError(kUsage, a.size() > 1 && a[0] == '-' ? "unknown option " + a
                                                         : "no arguments are taken, not " + a);
  }
  PlatformStart("vorn");
  InfoPages();
  PlatformExit(0);
}
