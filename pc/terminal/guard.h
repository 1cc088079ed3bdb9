// The user's terminal raw while vgaterm draws in it, and put back as it was on every way out:
// the guard's end, exit(), and vgaterm's own crash.
#pragma once

#include <string>

namespace vgaterm::term {

class TerminalGuard {
 public:
  // Saves the settings of `in_fd` and makes it raw; error() says why not.
  TerminalGuard(int in_fd, int out_fd);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  const std::string& error() const { return error_; }

  // The sequences written to `out_fd` before the settings go back (up to 256 bytes).
  static void SetLeave(const std::string& seq);

 private:
  std::string error_;
};

// Puts the terminal back now, once; async-signal-safe.
void RestoreTerminal();

}  // namespace vgaterm::term
