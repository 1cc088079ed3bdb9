// prog_textmodes ROUTE MODE [WHAT...]: writes "before the mode set" at row 10, column 5, sets a
// text mode, then writes each WHAT in turn.
//   ROUTE  bios: the platform's mode set (SetVideoMode, the keyed mode set); ansi: DOS's ANSI
//          driver's ESC[=MODEh written to the console
//   WHAT   "glyphs": every CP437 glyph the console can show (all but BEL, BS, TAB, LF, CR and
//          ESC, which it takes as controls), glyph b at row b/16+1, column 2*(b%16)+1, in the
//          current colour; anything else: written to the console as it is
// Then it waits for a key (so the test's script decides when it ends) and exits.
#include <cstdlib>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart("textmodes");
  if (argc < 3) PlatformExit(2);
  const std::string route = argv[1];
  const int mode = std::atoi(argv[2]);
  Check(ConsoleWrite("\x1b[10;5Hbefore the mode set"));
  if (route == "bios") {
    SetVideoMode(static_cast<std::uint8_t>(mode));
  } else {
    Check(ConsoleWrite("\x1b[=" + std::to_string(mode) + "h"));
  }
  for (int i = 3; i < argc; ++i) {
    const std::string what = argv[i];
    if (what != "glyphs") {
      Check(ConsoleWrite(what));
      continue;
    }
    std::string s;
    for (int b = 0; b < 256; ++b) {
      if (b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27) continue;
      s += "\x1b[" + std::to_string(b / 16 + 1) + ";" + std::to_string(2 * (b % 16) + 1) + "H";
      s += static_cast<char>(b);
    }
    Check(ConsoleWrite(s));
  }
  ReadKeyCode();
  PlatformExit(0);
}
