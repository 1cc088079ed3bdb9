// galvero: the pack's menu program. It needs the PC's screen, so outside vgaterm it starts
// vgaterm around itself.
#include "menu/command_line.h"
#include "menu/menu.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const std::vector<std::string> vgaterm_options = TakeCommandLine(argc, argv);
  // The pack is the current folder now; inside vgaterm galvero needs no arguments, and
  // vgaterm's options are for a vgaterm it starts.
  EnsureVgaterm(1, argv, vgaterm_options);
  PlatformStart("galvero");
  // The folder it starts in is the pack: nothing it or its programs change may lie outside.
  Check(FixPackRoot());
  GalveroMain();
}
