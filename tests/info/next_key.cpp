// Stands in for the menu program around vorn: runs the program named by its argument, then
// reads the next key as the menu would and shows its code, so a test can see which key vorn
// left in the keyboard buffer.
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart("next_key");
  // A picture first: the program's own start back to text mode tells a script it is running.
  SetVideoMode(19);
  if (argc < 2 || ExecProgram(argv[1], "") != 0) PlatformExit(2);
  const int first = ReadKeyCode();
  std::string text = "next key " + std::to_string(first);
  if (first == 0) text += " " + std::to_string(ReadKeyCode());
  Check(ConsoleWriteLine(text));
  PlatformExit(0);
}
