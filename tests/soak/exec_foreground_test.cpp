// A child that sets the terminal's mode as its first act: it must already own the terminal,
// or SIGTTOU stops it for good and the caller waits on it for ever. Which side of the fork
// runs first decides it, so many quick children are run by several callers at once: the load
// makes a caller lose the race now and then.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/child.h"

namespace {

constexpr int kRuns = 300;

// One caller on a terminal of its own.
struct Caller {
  Caller() {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    child = std::make_unique<Child>(true, [this] { Run(); });
  }
  ~Caller() {
    ::close(master);
    ::close(slave);
  }
  void Run() {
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
  int master = -1, slave = -1;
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
