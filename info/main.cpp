// vorn: the info viewer. Runs in vgaterm or in an ordinary terminal alike.
#include "info/info.h"
#include "platform/platform.h"

int main() {
  PlatformStart("vorn");
  InfoPages();
  PlatformExit(0);
}
