// vgaterm in the terminal it was started from: the screen drawn there, the keys read from there.
#pragma once

#include <chrono>
#include <optional>

#include "pc/host/session.h"
#include "pc/terminal/termout.h"

namespace vgaterm {

struct TerminalOptions {
  std::optional<term::Graphics> graphics;  // unset: ask the terminal
  int in_fd = 0, out_fd = 1;
  std::chrono::milliseconds detect_timeout{200};
};

// Runs until the program ends or vgaterm is told to stop. The terminal is put back as it was
// on every way out, a crash of vgaterm's own included. Returns vgaterm's exit code: the
// program's, 1 when the terminal cannot be used, or 128 + the signal that stopped vgaterm.
int RunTerminal(Session& session, const TerminalOptions& options);

}  // namespace vgaterm
