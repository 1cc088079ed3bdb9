// A child that sets the terminal's mode as its first act: it must already own the terminal,
// or SIGTTOU stops it for good and the caller waits on it for ever. Which side of the fork
// runs first decides it, so many quick children are run by several callers at once: the load
// makes a caller lose the race now and then.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/pty.h"

namespace {

using support::Child;
using support::ChildRun;

constexpr int kRuns = 300;

// One caller on a terminal of its own.
struct Caller {
  Caller() { child = std::make_unique<Child>(true, [this] { Run(); }); }
  void Run() {
    const int slave = pty.slave();
    ::setsid();
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) std::abort();
    ::dup2(slave, 0);
    PlatformStart("exec");
    int ok = 0;
    for (int i = 0; i < kRuns; ++i) {
      // Echo is already off: stty changes nothing, but its tcsetattr is what SIGTTOU guards.
      if (ExecProgram("/bin/stty", "-echo") == 0) ++ok;
    }
    bool fg = ::tcgetpgrp(0) == ::getpgrp();
    Child::Report("ran " + std::to_string(ok) + (fg ? " fg" : " bg"));
    PlatformExit(0);
  }
  support::Pty pty;
  std::unique_ptr<Child> child;
};

TEST(ExecForeground, ChildThatSetsTheModeAtOnceIsNeverStopped) {
  std::vector<std::unique_ptr<Caller>> callers;
  for (int i = 0; i < 6; ++i) callers.push_back(std::make_unique<Caller>());
  for (auto& c : callers) {
    // A stopped child leaves the report unwritten; Finish gives up after a quiet spell.
    ChildRun r = c->child->Finish();
    EXPECT_EQ(r.report, "ran " + std::to_string(kRuns) + " fg");
    EXPECT_EQ(r.exit_code, 0);
  }
}

}  // namespace
