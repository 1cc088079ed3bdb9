// The platform in a real process: console bytes on fd 1, keys from fd 0, Ctrl-Break, exits,
// program execution. Each case runs in a forked child (the platform's state is per process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <string>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using support::Child;
using support::ChildRun;

using namespace std::string_literals;

std::string Key(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(Keyboard, ZeroThenScanCodeAndPendingScanCode) {
  Child c(true, [] {
    PlatformStart("keys");
    std::string seen;
    seen += std::to_string(ReadKeyCode()) + ",";
    seen += KeyWaiting() ? "w," : "-,";
    seen += std::to_string(ReadKeyCode()) + ",";
    seen += std::to_string(ReadKeyCode()) + ",";
    seen += std::to_string(ReadKeyCode()) + ",";
    seen += std::to_string(ReadKeyCode());
    Child::Report(seen);
    PlatformExit(0);
  });
  c.Type(Key(72) + "a");
  c.Type(std::string(1, '\0'));
  ASSERT_TRUE(c.WaitConsole("\x1b_S:"));
  // The scan code comes a moment after its 0, as over a slow line.
  ::usleep(20000);
  c.Type("\x50" "\x1b");
  ChildRun r = c.Finish();
  EXPECT_EQ(r.report, "0,w,72,97,0,80");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Keyboard, KeyWaitingReportsTypedKeysWithoutTakingThem) {
  Child c(true, [] {
    std::string seen = KeyWaiting() ? "w" : "-";
    while (!KeyWaiting()) {
    }
    seen += std::to_string(ReadKeyCode());
    seen += KeyWaiting() ? "w" : "-";
    Child::Report(seen);
  });
  ::usleep(50000);
  c.Type("z");
  ASSERT_TRUE(c.WaitReport("122"));  // input kept open: its end would be a key event
  ChildRun r = c.Finish();
  EXPECT_EQ(r.report, "-122-");
}

// A menu at rest: what it drew goes out before the wait, a key ends a long wait and stays, and
// without one the wait gives up.
TEST(Keyboard, AwaitKeySendsWhatIsDrawnAndEndsAtAKey) {
  Child c(true, [] {
    PlatformStart("rest");
    std::string seen = AwaitKey(20) ? "w" : "-";
    ConsoleWrite("resting");
    seen += AwaitKey(600000) ? "w" : "-";
    seen += std::to_string(ReadKeyCode());
    Child::Report(seen);
    PlatformExit(0);
  });
  ASSERT_TRUE(c.WaitConsole("resting"));
  c.Type("k");
  ChildRun r = c.Finish();
  EXPECT_EQ(r.report, "-w107");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Keyboard, TerminalSequencesOutsideVgaterm) {
  Child c(false, [] {
    std::string seen;
    for (int i = 0; i < 7; ++i) seen += std::to_string(ReadKeyCode()) + " ";
    Child::Report(seen);
  });
  c.Type("\x1b[A\x1b[24~\xc3\xa9");
  ::usleep(20000);
  c.Type("\x1b");  // ESC alone: decided after a short wait
  ::usleep(150000);
  c.Type("q");
  ChildRun r = c.Finish();
  EXPECT_EQ(r.report, "0 72 0 134 130 27 113 ");
}

TEST(CtrlBreak, EndsABlockedKeyRead) {
  for (bool inside : {true, false}) {
    Child c(inside, [] {
      PlatformStart("brk");
      ConsoleWrite("ready");
      ReadKeyCode();
      Child::Report("key read returned");
      PlatformExit(0);
    });
    ASSERT_TRUE(c.WaitConsole("ready"));
    ::usleep(50000);
    c.Signal(SIGINT);
    ChildRun r = c.Finish();
    EXPECT_EQ(r.exit_code, 255) << inside;
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.console, std::string(inside ? "\x1b_S:" : "") + "ready^C\r\n");
  }
}

TEST(CtrlBreak, NoticedAfterAConsoleWrite) {
  Child c(true, [] {
    PlatformStart("brk");
    ::raise(SIGINT);  // pressed before the write, noticed after it
    ConsoleWrite("text");
    Child::Report("went on");
  });
  ChildRun r = c.Finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.report, "");
  EXPECT_EQ(r.console, "\x1b_S:text^C\r\n");
}

TEST(CtrlBreak, EndsALongFileRead) {
  support::ScratchDir dir("platform_break");
  // Line after line of a file without a line end, read over and over: only a break ends it.
  const std::string file = dir / "endless.txt";
  support::WriteFile(file, std::string(std::size_t{4} << 20, 'a'));
  Child c(true, [&file] {
    PlatformStart("brk");
    ConsoleWrite("reading");
    KeyWaiting();  // sends what is written
    for (;;) {
      DosFile f;
      if (FileOpen(f, file, FileMode::kRead) != 0) std::abort();
      ShortString<255> line;
      while (!TextEof(f)) TextReadLine(f, line);
      FileClose(f);
    }
  });
  ASSERT_TRUE(c.WaitConsole("reading"));
  ::usleep(50000);
  c.Signal(SIGINT);
  ChildRun r = c.Finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.console, "\x1b_S:reading^C\r\n");
}

TEST(Console, ScreenStreamInOrder) {
  Child c(true, [] {
    SetVideoMode(19);
    OutPort(kDacWriteIndex, 1);
    for (int v : {63, 0, 0}) OutPort(kDacData, static_cast<uint8_t>(v));
    VideoMemory()[320] = 1;
    ConsoleWrite("A");
    SetVideoMode(3);
    ConsoleWriteLine("B");
    PlatformExit(0);
  });
  ChildRun r = c.Finish();
  EXPECT_EQ(r.console, "\x1b_M19:\x1b_P1;1:\x3f\0\0\x1b_W320;1:\x01\x1b_V:A\x1b_M3:B\r\n"s);
}

TEST(Console, PlainExitStillSendsWhatWasDrawn) {
  Child c(true, [] {
    PlatformStart("draw");
    SetVideoMode(19);
    VideoMemory()[7] = 2;
    ConsoleWrite("t");
    VideoMemory()[8] = 3;
    std::exit(0);
  });
  ChildRun r = c.Finish();
  EXPECT_EQ(r.console, "\x1b_S:\x1b_M19:\x1b_W7;1:\x02\x1b_V:t\x1b_W8;1:\x03\x1b_V:");
}

TEST(Console, TerminalGetsUtf8AndNoGraphics) {
  Child c(false, [] {
    SetVideoMode(19);
    OutPort(kDacWriteIndex, 1);
    OutPort(kDacData, 1);
    VideoMemory()[0] = 1;
    ConsoleWriteLine("\x1b[1;33m\xDB\xB0\x01\x1b[0m");
    PlatformExit(0);
  });
  ChildRun r = c.Finish();
  EXPECT_EQ(r.console, "\x1b[1;33m\u2588\u2591\u263A\x1b[0m\r\n");
}

TEST(Console, WriteErrorsAreDosErrors) {
  Child c(true, [] {
    int full = ::open("/dev/full", O_WRONLY);
    ::dup2(full, 1);
    // Past the buffer's size the write goes out at once and fails at once.
    Child::Report(std::to_string(ConsoleWrite(std::string(40000, 'x'))) + " ");
    // A short write stays buffered; its failure shows at the next write after the flush.
    ConsoleWrite("y");
    KeyWaiting();
    Child::Report(std::to_string(ConsoleWrite("z")));
  });
  ChildRun r = c.Finish();
  EXPECT_EQ(r.report, "101 101");
}

TEST(RunErrorExit, MessageAndCode) {
  Child c(true, [] {
    ConsoleWrite("before ");
    RunError(2);
  });
  ChildRun r = c.Finish();
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(std::regex_match(r.console, std::regex("before Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << r.console;
}

// Inside vgaterm a runtime error names the file of the last file operation that failed, when
// it failed with the same code, to vgaterm first (N, with the session's key): vgaterm's report
// shows it. The line on the screen is the DOS one either way.
// In the child: vgaterm's session key as the platform reads it, or none.
void UseSessionKey(const char* key) {
  if (key != nullptr) {
    ::setenv("VGATERM_KEY", key, 1);
  } else {
    ::unsetenv("VGATERM_KEY");
  }
}

TEST(RunErrorExit, NamesTheFailedFileToVgatermFirst) {
  const std::string key = "0123456789abcdef";
  struct Case {
    const char* what;
    bool keyed;
    bool then_opens;  // a file opened after the failure
    int code;
    std::string sent;  // before the line
  };
  const Case cases[] = {
      {"the file's error", true, false, 2, "\x1b_" + key + "N8:nope.vrn"},
      {"a success after it", true, true, 2, "\x1b_" + key + "N8:nope.vrn"},
      {"another error", true, false, 203, ""},
      {"no key: vgaterm would show it as text", false, false, 2, ""},
  };
  support::ScratchDir dir;
  dir.Write("here.vrn", "x");
  support::InDirectory in(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child child(true, [&] {
      UseSessionKey(c.keyed ? key.c_str() : nullptr);
      DosFile f;
      if (FileOpen(f, "nope.vrn", FileMode::kRead) != 2) std::_Exit(99);
      if (c.then_opens && FileOpen(f, "here.vrn", FileMode::kRead) != 0) std::_Exit(98);
      RunError(c.code);
    });
    ChildRun r = child.Finish();
    EXPECT_EQ(r.exit_code, c.code);
    ASSERT_EQ(r.console.substr(0, c.sent.size()), c.sent);
    char line[16];
    std::snprintf(line, sizeof line, "%03d", c.code);
    EXPECT_TRUE(std::regex_match(r.console.substr(c.sent.size()),
                                 std::regex(std::string("Runtime error ") + line +
                                            " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << r.console;
  }
}

// A line for vgaterm's standard error goes to vgaterm with the session's key, its first 512
// bytes; without the key nothing is written (vgaterm would show the header as text).
TEST(ConsoleErrorLine, GoesToVgatermOnlyWithTheKey) {
  const std::string key = "0123456789abcdef";
  const std::string longer(600, 'x');
  struct Case {
    const char* what;
    bool keyed;
    std::string line;
    std::string sent;
  };
  const Case cases[] = {
      {"a line", true, "2show: a.gif: cut short", "\x1b_" + key + "E23:2show: a.gif: cut short"},
      {"its first 512 bytes", true, longer, "\x1b_" + key + "E512:" + longer.substr(0, 512)},
      {"no key", false, "2show: a.gif: cut short", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Child child(true, [&] {
      UseSessionKey(c.keyed ? key.c_str() : nullptr);
      std::_Exit(ConsoleErrorLine(c.line) == c.keyed ? 0 : 99);
    });
    ChildRun r = child.Finish();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, c.sent);
  }
}

TEST(Heap, CappedAt65520Bytes) {
  Child c(true, [] {
    std::string seen;
    seen += HeapAlloc(65500) != nullptr ? "y" : "n";
    seen += HeapAlloc(21) != nullptr ? "y" : "n";
    seen += HeapAlloc(20) != nullptr ? "y" : "n";
    Child::Report(seen);
  });
  EXPECT_EQ(c.Finish().report, "yny");
}

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir_ + "/Sub").c_str(), 0755), 0);
    Script("cdsub", "cd " + dir_ + "/Sub && printf %s \"$PWD\" > /proc/self/fd/$DOS_CWD_FD");
    Script("cdnowhere", "printf %s /no/such/dir > /proc/self/fd/$DOS_CWD_FD");
    Script("cdlink", "printf %s " + dir_ + "/Link > /proc/self/fd/$DOS_CWD_FD");
    Script("cdrelative", "printf %s Sub > /proc/self/fd/$DOS_CWD_FD");
    Script("cddots", "printf %s " + dir_ + "/Sub/.. > /proc/self/fd/$DOS_CWD_FD");
    Script("pwd", "printf %s \"$PWD\"");
    ASSERT_EQ(::symlink("Sub", (dir_ + "/Link").c_str()), 0);
    Script("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    Script("fail", "exit 3");
    support::WriteFile(dir_ + "/plain", "not a program\n");
  }
  void Script(const std::string& name, const std::string& body) {
    std::string path = dir_ + "/" + name;
    support::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  // Runs ExecProgram in a child whose current directory is the scratch directory, or `from`
  // below it; reports the result and the directory afterwards.
  ChildRun Exec(const std::string& path, const std::string& args, const std::string& from = "") {
    std::string dir = dir_;
    Child c(true, [&] {
      if (::chdir(dir.c_str()) != 0 || (!from.empty() && ChangeDir(from) != 0)) std::abort();
      int rc = ExecProgram(path, args);
      std::string cwd;
      Child::Report(std::to_string(rc) + " " + (GetCurrentDir(cwd) == 0 ? cwd : "?"));
    });
    return c.Finish();
  }
  support::ScratchDir scratch_{"platform_exec"};
  const std::string& dir_ = scratch_.path();
};

TEST_F(ExecTest, StartErrors) {
  struct Case {
    const char* path;
    int rc;
  } cases[] = {
      {"missing.exe", kErrFileNotFound},
      {"nodir\\x.exe", kErrPathNotFound},
      {"plain", kErrAccessDenied},
      {"sub", kErrAccessDenied},
      {"FAIL", 0},  // it ran: its own exit code is not the caller's business
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exec(c.path, "").report, std::to_string(c.rc) + " " + dir_) << c.path;
  }
}

TEST_F(ExecTest, ArgumentsSplitOnBlanksAndCutAt126) {
  EXPECT_EQ(Exec("ARGS", "  -s7  -c1\tmod.s3m ").console, "[-s7][-c1][mod.s3m]");
  std::string long_tail = std::string(125, 'a') + "bc";
  EXPECT_EQ(Exec("args", long_tail).console, "[" + std::string(125, 'a') + "b]");
}

TEST_F(ExecTest, DirectoryHandBack) {
  struct Case {
    const char* program;
    std::string after;
  } cases[] = {
      {"cdsub", dir_ + "/Sub"},
      // A linked folder stays the way it was reached, so a later ".." comes back here.
      {"cdlink", dir_ + "/Link"},
      // Anything but a plain absolute directory leaves the caller's as it was.
      {"cdnowhere", dir_},
      {"cdrelative", dir_},
      {"cddots", dir_},
      {"args", dir_},
  };
  for (const Case& c : cases) EXPECT_EQ(Exec(c.program, "").report, "0 " + c.after) << c.program;
}

TEST_F(ExecTest, ChildStartsInTheLogicalDirectory) {
  const ChildRun r = Exec("..\\pwd", "", "link");
  EXPECT_EQ(r.console, dir_ + "/Link");
  EXPECT_EQ(r.report, "0 " + dir_ + "/Link");
}

// A program started is handed the root itself, not its name: with the root moved and a link
// to a folder elsewhere in its place, the interpreter's del through the name is refused, and
// in the folder where the root is now it deletes.
TEST_F(ExecTest, ChildrenKeepTheRootWhenItsNameIsTaken) {
  scratch_.Write("pack/mine", "x");
  scratch_.Write("outside/victim", "precious");
  const std::string dir = dir_;
  Child c(true, [&dir] {
    if (::chdir((dir + "/pack").c_str()) != 0 || FixPackRoot() != 0) std::abort();
    if (::rename((dir + "/pack").c_str(), (dir + "/moved").c_str()) != 0 ||
        ::symlink("outside", (dir + "/pack").c_str()) != 0) {
      std::abort();
    }
    std::string codes = std::to_string(ExecProgram(DOSCMD_EXE, "/C del " + dir + "/pack/victim"));
    codes += " " + std::to_string(ExecProgram(DOSCMD_EXE, "/C del mine"));
    Child::Report(codes);
  });
  const ChildRun r = c.Finish();
  EXPECT_EQ(r.report, "0 0");
  EXPECT_EQ(r.console, "Access denied\r\n");
  EXPECT_EQ(scratch_.Read("outside/victim"), "precious");
  EXPECT_FALSE(support::Exists(dir_ + "/moved/mine"));
}

}  // namespace
