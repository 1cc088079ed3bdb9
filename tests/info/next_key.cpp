// Stands in for the menu program around vorn: shows a picture mode until a key, runs the
// program named by its argument (in the text mode its second argument names, when given), then
// reads the next key as the menu would and shows its code, so a test can see which key vorn
// left in the keyboard buffer.
#include <cstdlib>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart("next_key");
  // A picture mode until a key, so a script can tell when the program has started: its own
  // start goes back to text mode.
  SetVideoMode(19);
  ReadKeyCode();
  if (argc > 2) SetVideoMode(static_cast<std::uint8_t>(std::atoi(argv[2])));
  if (argc < 2 || ExecProgram(argv[1], "") != 0) PlatformExit(2);
  const int first = ReadKeyCode();
  std::string text = "next key " + std::to_string(first);
  if (first == 0) text += " " + std::to_string(ReadKeyCode());
  Check(ConsoleWriteLine(text));
  PlatformExit(0);
}
