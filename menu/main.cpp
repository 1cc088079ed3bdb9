// galvero: the pack's menu program. It needs the PC's screen, so outside vgaterm it starts
// vgaterm around itself.
#include "menu/menu.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  EnsureVgaterm(argc, argv);
  PlatformStart("galvero");
  GalveroMain();
}
