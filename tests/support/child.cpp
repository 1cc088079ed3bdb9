/*
 * Runs a function in a forked copy of the test process, joined to it by three pipes: one for its
 * input, one for its standard output and one for reports. WaitConsole and WaitReport read into the
 * same run_ that Finish completes, so text taken while waiting is still in the final result.
 * Finish closes the input, drains both outputs and reaps last; the destructor kills a child that
 * was not reaped.
 */
#include "tests/support/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace support {
namespace {

bool WaitFor(int fd, std::string& into, const std::string& text) {
  // Rounds that bring data count too, so 500 polls of 10 ms bound the wait at about 5 s. Text that
  // is already in `into` ends it before the first poll.
  for (int i = 0; i < 500 && into.find(text) == std::string::npos; ++i) {
    pollfd pfd = {fd, POLLIN, 0};
    if (::poll(&pfd, 1, 10) > 0) {
      char buf[4096];
      const ssize_t r = ::read(fd, buf, sizeof buf);
      if (r <= 0) break;
      into.append(buf, static_cast<std::size_t>(r));
    }
  }
  return into.find(text) != std::string::npos;
}

}  // namespace

int Child::report_fd_ = -1;

Child::Child(bool inside_vgaterm, std::function<void()> body) {
  int in[2], out[2], rep[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(rep) != 0) std::abort();
  std::fflush(nullptr);  // or the child's exit writes what is buffered a second time
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::close(rep[0]);
    // Set only in the child's copy of the static; in the parent it stays -1.
    report_fd_ = rep[1];
    if (inside_vgaterm) {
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

Child::~Child() {
  if (to_child_ >= 0) ::close(to_child_);
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(from_child_);
  ::close(report_from_);
}

void Child::Type(const std::string& bytes) {
  if (::write(to_child_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
}

void Child::CloseInput() {
  ::close(to_child_);
  // -1 keeps Finish and the destructor from closing the descriptor again.
  to_child_ = -1;
}

bool Child::WaitConsole(const std::string& text) { return WaitFor(from_child_, run_.console, text); }
bool Child::WaitReport(const std::string& text) { return WaitFor(report_from_, run_.report, text); }
void Child::Signal(int sig) { ::kill(pid_, sig); }

ChildRun Child::Finish() {
  if (to_child_ >= 0) CloseInput();
  Drain(from_child_, run_.console);
  Drain(report_from_, run_.report);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  run_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run_;
}

void Child::Report(const std::string& text) {
  if (::write(report_fd_, text.data(), text.size()) < 0) std::abort();
}

void Child::Drain(int fd, std::string& into) {
  char buf[65536];
  // Only silent polls count and data does not reset them: 1000 of 10 ms make about 10 s in all
  // before the kill.
  for (int waited = 0; waited < 1000;) {
    pollfd pfd = {fd, POLLIN, 0};
    if (::poll(&pfd, 1, 10) == 0) {
      ++waited;
      continue;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, static_cast<std::size_t>(n));
  }
  ::kill(pid_, SIGKILL);
}

}  // namespace support
