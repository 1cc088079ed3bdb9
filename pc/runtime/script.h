// The headless runner's script: one command a line, '#' starts a comment line.
//   wait S          pause S seconds (decimal)
//   key K ...       keys, each a character as typed or a name (machine/keys.h)
//   type TEXT       the rest of the line, as typed
//   mode N [T]      wait until the display is in mode N (0, 1, 2, 3, 7 or 19), at most T
//                   seconds (30)
//   quiet S [T]     wait until the screen has not changed for S seconds, at most T (30)
//   shot FILE.png   save the screen as shown, at native size
//   text FILE       save the text memory as 25 UTF-8 lines of the mode's 80 or 40 columns
// The whole script is checked before the program starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vgaterm {

struct ScriptCommand {
  enum Kind { kWait, kKeys, kMode, kQuiet, kShot, kText };
  Kind kind = kWait;
  int line = 0;          // 1-based, for messages
  double seconds = 0;    // wait, quiet: the duration
  double timeout_s = 30; // mode, quiet: the most to wait
  int mode = 0;          // mode
  std::string bytes;     // key, type: what goes to the program's input
  std::string path;      // shot, text
};

// Parses a script. On an error returns false with `error` as "line N: what is wrong".
bool ParseScript(std::string_view text, std::vector<ScriptCommand>& out, std::string& error);

// Reads and parses a script file; errors name the file.
bool LoadScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error);

}  // namespace vgaterm
