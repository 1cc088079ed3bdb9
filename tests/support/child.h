// Test code run in a forked child: its standard input fed from a pipe, its standard output
// captured, and a side channel for what the test wants to know from inside.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace support {

struct ChildRun {
  std::string console;  // everything the child wrote to fd 1
  std::string report;   // what the child passed to Report
  int exit_code = -1;   // -1 when it did not exit normally
};

class Child {
 public:
  // `body` runs in the child, which then exits with 0 unless the body ends it itself.
  // `inside_vgaterm` sets VGATERM=1 there, else VGATERM is removed.
  Child(bool inside_vgaterm, std::function<void()> body);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Type(const std::string& bytes);
  void CloseInput();
  // Reads the console, or the report channel, until it holds `text` (or a few seconds pass).
  bool WaitConsole(const std::string& text);
  bool WaitReport(const std::string& text);
  void Signal(int sig);
  // The child's standard output, for a caller that reads it as it comes.
  int output_fd() const { return from_child_; }
  // Waits for the end (killing the child after ~10 s of silence) and collects its output.
  ChildRun Finish();

  // In the child: passes text to the test.
  static void Report(const std::string& text);

 private:
  void Drain(int fd, std::string& into);

  pid_t pid_ = -1;
  bool reaped_ = false;
  int to_child_ = -1, from_child_ = -1, report_from_ = -1;
  ChildRun run_;
  static int report_fd_;
};

}  // namespace support
