// The keyboard terminal's mode: a clear channel while the program runs, the old mode back on
// every way out.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/pty.h"

namespace {

using support::Child;
using support::ChildRun;

enum class Ending { kPlatformExit, kRunError, kExit, kSigterm, kSighup, kSegv, kBreak };

// Indexed by the value of Ending, so the order must match the enum. EndingName also uses these as
// test name suffixes, which googletest limits to letters, digits and underscores.
const char* const kEndingNames[] = {"PlatformExit", "RunError", "Exit",     "Sigterm",
                                    "Sighup",       "Segv",     "CtrlBreak"};
// googletest finds this by argument lookup and prints the name in failure messages in place of a
// bare value.
void PrintTo(Ending e, std::ostream* os) { *os << kEndingNames[static_cast<int>(e)]; }

class TtyTest : public ::testing::TestWithParam<Ending> {};

TEST_P(TtyTest, RawWhileRunningRestoredAfter) {
  support::Pty pty;
  const int slave = pty.slave();
  struct termios before;
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  Ending ending = GetParam();
  Child c(true, [&] {
    ::dup2(slave, 0);
    PlatformStart("tty");
    struct termios t;
    ::tcgetattr(0, &t);
    // Inside vgaterm no byte is special: Ctrl-Break comes as vgaterm's signal.
    bool raw = !(t.c_lflag & (ECHO | ICANON | IEXTEN | ISIG)) &&
               t.c_cc[VINTR] == _POSIX_VDISABLE && t.c_cc[VQUIT] == _POSIX_VDISABLE &&
               t.c_cc[VSUSP] == _POSIX_VDISABLE && !(t.c_iflag & (ICRNL | IXON));
    Child::Report(raw ? "raw" : "not raw");
    ConsoleWrite("ready");
    switch (ending) {
      case Ending::kPlatformExit: PlatformExit(0);
      case Ending::kRunError: RunError(5);
      case Ending::kExit: std::exit(0);
      case Ending::kSegv: {
        struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::raise(SIGSEGV);
        break;
      }
      case Ending::kSigterm:
      case Ending::kSighup:
      case Ending::kBreak: ReadKeyCode(); break;
    }
  });
  int sig = ending == Ending::kSigterm ? SIGTERM
            : ending == Ending::kSighup ? SIGHUP
            : ending == Ending::kBreak  ? SIGINT
                                        : 0;
  if (sig != 0) {
    ASSERT_TRUE(c.WaitConsole("ready"));
    ::usleep(20000);
    c.Signal(sig);
  }
  ChildRun r = c.Finish();
  EXPECT_EQ(r.report, "raw");
  struct termios after;
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VINTR], before.c_cc[VINTR]);
  EXPECT_EQ(after.c_cc[VQUIT], before.c_cc[VQUIT]);
}

// Ctrl-C typed on the terminal while a child runs ends the child (the terminal's foreground
// group), and the caller gets its terminal back: foreground again, raw again.
TEST(TtyExec, CtrlBreakReachesTheChildNotTheCaller) {
  support::Pty pty;
  const int slave = pty.slave();
  support::ScratchDir dir("platform_tty");
  const std::string script = dir / "wait";
  support::WriteFile(script, "#!/bin/sh\necho child-running\nexec sleep 30\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  Child c(false, [&] {
    ::setsid();
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) std::abort();
    ::dup2(slave, 0);
    PlatformStart("tty");
    int rc = ExecProgram(script, "");
    struct termios t;
    ::tcgetattr(0, &t);
    bool fg = ::tcgetpgrp(0) == ::getpgrp();
    bool raw = !(t.c_lflag & (ECHO | ICANON));
    Child::Report("rc=" + std::to_string(rc) + (fg ? " fg" : " bg") + (raw ? " raw" : " cooked"));
    ConsoleWrite("after");  // would apply the Ctrl-Break rule had the caller seen it
    PlatformExit(0);
  });
  ASSERT_TRUE(c.WaitConsole("child-running"));
  ASSERT_TRUE(pty.Write("\3"));
  ASSERT_TRUE(c.WaitReport("rc="));
  ChildRun r = c.Finish();
  EXPECT_EQ(r.report, "rc=0 fg raw");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.console.find("^C"), std::string::npos);
}

// Ctrl+2 is 0 and its scan code 3, inside vgaterm (the bytes as they come) and on a terminal
// of the program's own (which sends NUL for it); Ctrl-C (3) is Ctrl-Break only there, where the
// terminal raises SIGINT for it.
TEST(TtyKeys, CtrlTwoIsAKeyAndCtrlCBreaksOnATerminalOfItsOwn) {
  struct Case {
    const char* what;
    bool inside;
    std::string typed;
    int exit_code;
    std::string report, console_end;
  };
  const Case cases[] = {
      {"ctrl+2 inside vgaterm", true, std::string("\0\3", 2), 0, "0 3", "ready"},
      {"ctrl+2 on a terminal", false, std::string("\0", 1), 0, "0 3", "ready"},
      {"ctrl-c on a terminal", false, "\3", 255, "", "ready^C\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    support::Pty pty;
    const int slave = pty.slave();
    Child c(k.inside, [&] {
      ::setsid();
      if (::ioctl(slave, TIOCSCTTY, 0) != 0) std::abort();
      ::dup2(slave, 0);
      PlatformStart("tty");
      ConsoleWrite("ready");
      const int first = ReadKeyCode();
      const int second = ReadKeyCode();
      Child::Report(std::to_string(first) + " " + std::to_string(second));
      PlatformExit(0);
    });
    ASSERT_TRUE(c.WaitConsole("ready"));
    ASSERT_TRUE(pty.Write(k.typed));
    ChildRun r = c.Finish();
    EXPECT_EQ(r.exit_code, k.exit_code);
    EXPECT_EQ(r.report, k.report);
    ASSERT_GE(r.console.size(), k.console_end.size());
    EXPECT_EQ(r.console.substr(r.console.size() - k.console_end.size()), k.console_end);
  }
}

// Gives names such as EveryEnding/TtyTest.RawWhileRunningRestoredAfter/Segv in place of a number.
std::string EndingName(const ::testing::TestParamInfo<Ending>& info) {
  return kEndingNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, TtyTest,
                         ::testing::Values(Ending::kPlatformExit, Ending::kRunError, Ending::kExit,
                                           Ending::kSigterm, Ending::kSighup, Ending::kSegv,
                                           Ending::kBreak),
                         EndingName);

}  // namespace
