// Runs platform code in a forked child: its stdin fed from a pipe, its stdout (the console)
// captured, and a side channel for what the test wants to know from inside.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

struct ChildRun {
  std::string console;  // everything the child wrote to fd 1
  std::string report;   // what the child passed to Report
  int exit_code = -1;   // -1 when it did not exit normally
};

class Child {
 public:
  // `body` runs in the child; it ends with exit(0) unless it ends the process itself.
  // `inside` sets VGATERM=1, else VGATERM is removed.
  Child(bool inside, std::function<void()> body) {
    int in[2], out[2], rep[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(rep) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      ::close(rep[0]);
      report_fd_ = rep[1];
      if (inside) {
        ::setenv("VGATERM", "1", 1);
      } else {
        ::unsetenv("VGATERM");
      }
      body();
      std::exit(0);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(rep[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    report_from_ = rep[0];
  }
  ~Child() {
    if (to_child_ >= 0) ::close(to_child_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(from_child_);
    ::close(report_from_);
  }

  void Type(const std::string& bytes) {
    if (::write(to_child_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
  }
  void CloseInput() {
    ::close(to_child_);
    to_child_ = -1;
  }
  // Reads the console until it contains `text` (or a few seconds pass); true when it does.
  bool WaitConsole(const std::string& text) { return WaitFor(from_child_, run_.console, text); }
  // Reads the report channel until it contains `text` (or a few seconds pass).
  bool WaitReport(const std::string& text) { return WaitFor(report_from_, run_.report, text); }
  void Signal(int sig) { ::kill(pid_, sig); }

  // Waits for the end (killing the child after ~10 s) and collects its output.
  ChildRun Finish() {
    if (to_child_ >= 0) CloseInput();
    Drain(from_child_, run_.console);
    Drain(report_from_, run_.report);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    run_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run_;
  }

  // In the child: passes text to the test.
  static void Report(const std::string& text) {
    if (::write(report_fd_, text.data(), text.size()) < 0) std::abort();
  }

 private:
  static bool WaitFor(int fd, std::string& into, const std::string& text) {
    for (int i = 0; i < 500 && into.find(text) == std::string::npos; ++i) {
      struct pollfd pfd = {fd, POLLIN, 0};
      if (::poll(&pfd, 1, 10) > 0) {
        char buf[4096];
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0) break;
        into.append(buf, static_cast<std::size_t>(r));
      }
    }
    return into.find(text) != std::string::npos;
  }
  void Drain(int fd, std::string& into) {
    char buf[65536];
    for (int waited = 0; waited < 1000;) {
      struct pollfd pfd = {fd, POLLIN, 0};
      int r = ::poll(&pfd, 1, 10);
      if (r == 0) {
        ++waited;
        continue;
      }
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return;
      into.append(buf, static_cast<std::size_t>(n));
    }
    ::kill(pid_, SIGKILL);
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int to_child_ = -1, from_child_ = -1, report_from_ = -1;
  ChildRun run_;
  static inline int report_fd_ = -1;
};
