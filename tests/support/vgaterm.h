// vgaterm run headless around a program: `vgaterm --headless [--timeout S] [--script FILE]
// [--shot PNG] [--text TXT] [options] -- PROGRAM...`, without a display.
#pragma once

#include <string>
#include <vector>

#include "tests/support/png.h"
#include "tests/support/process.h"

namespace support {

struct Headless {
  std::string vgaterm;               // the vgaterm to run
  std::vector<std::string> program;  // what runs inside it, with its arguments
  std::string script;                // the script's text, written to script_file; none if empty
  std::string script_file = "run.script";  // relative to the run's directory, or absolute
  std::string shot, text;            // the last screen as PNG and as text, when set
  double timeout_s = 10;             // vgaterm's own --timeout; 0: none
  std::vector<std::string> options;  // more of vgaterm's options, before "--"
  Command run;  // the directory (run.cwd) and environment; argv is made from the above
};

// The command line of `h`, its script written. DISPLAY and WAYLAND_DISPLAY are unset.
Command HeadlessCommand(const Headless& h);

struct HeadlessResult : Result {
  std::string text;  // the text dump, when one was asked for
  Image shot;        // the shot, when one was asked for and could be read
};

// Runs `h` and collects its dumps. The run is killed 30 s past vgaterm's own timeout (after
// 60 s without one).
HeadlessResult RunHeadless(const Headless& h);

}  // namespace support
