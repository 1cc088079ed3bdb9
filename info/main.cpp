// vorn: the info viewer. Runs in vgaterm or in an ordinary terminal alike.
#include "info/info.h"
#include "platform/host.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Other arguments are left alone, as the viewer always did.
  if (host::AnswerHelp(argc, argv,
                       {"vorn", "usage: vorn\n",
                        "Shows the pack's info pages; the keys are on its screen.\n"})) {
    return 0;
  }
  PlatformStart("vorn");
  InfoPages();
  PlatformExit(0);
}
