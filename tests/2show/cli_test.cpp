// 2show as a process: its usage and its one-line refusals, which need no screen.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"

namespace {

// Runs 2show in `dir` with the arguments, outside any console.
support::Result TwoShow(const support::ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TWOSHOW_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return support::Run({.argv = argv, .cwd = dir.path(), .unset = {"VGATERM"}});
}

TEST(TwoShow, UsageAndBadFiles) {
  support::ScratchDir dir("twoshow");
  dir.Write("notes.gif", "these are not pictures\n");
  const std::string good = support::ReadFile(DEMO_PACK_DIR "/gifs/nimbus.gif");
  dir.Write("CUT.GIF", good.substr(0, good.size() / 3));
  // Nothing writes to the FIFO: opening it to read would wait for good.
  ASSERT_EQ(::mkfifo((dir / "pipe.gif").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.gif");

  // Bad arguments are a usage error (2); a file that cannot be shown is a failure (1).
  const std::string usage = "usage: 2show /v FILE.gif\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{}, 2, "2show: no file given\n" + usage},
      {{"/v"}, 2, "2show: /v needs a file\n" + usage},
      {{"/x", "nimbus.gif"}, 2, "2show: unknown option /x\n" + usage},
      {{"-v", "nimbus.gif"}, 2, "2show: unknown option -v\n" + usage},
      {{"nimbus.gif"}, 2, "2show: no /v before nimbus.gif\n" + usage},
      {{"/v", "a.gif", "b.gif"}, 2, "2show: more than one file: a.gif, b.gif\n" + usage},
      {{"/v", "missing.gif"}, 1, "2show: missing.gif: No such file or directory\n"},
      {{"/v", "--help"}, 1, "2show: --help: No such file or directory\n"},  // a file after /v
      {{"/v", "notes.gif"}, 1, "2show: notes.gif: not a GIF file\n"},
      // Found without regard to case, as DOS does.
      {{"/V", "cut.gif"}, 1, "2show: cut.gif: cut short\n"},
      {{"/v", "."}, 1, "2show: .: not a GIF file\n"},
      {{"/v", "pipe.gif"}, 1, "2show: pipe.gif: not a regular file\n"},
      {{"/v", "zero.gif"}, 1, "2show: zero.gif: not a regular file\n"},
  };
  for (const Case& c : cases) {
    const support::Result r = TwoShow(dir, c.args);
    EXPECT_EQ(r.exit_code, c.code) << "2show " << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << "2show " << testing::PrintToString(c.args);
  }
}

// A name that holds an OSC 52 string (the clipboard's) or a C1 control (U+009D, OSC) is shown
// with its controls visible on the terminal 2show runs on; none reaches it as a control.
TEST(TwoShow, NamesShowTheirControlsOnATerminal) {
  support::ScratchDir dir("twoshow-names");
  const std::string osc = "\x1b]52;c;aGk=\x07", c1 = "\xc2\x9d" "52;c;aGk=\xc2\x9c";
  dir.Write("words" + osc + ".gif", "these are not pictures\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string shown;
  };
  const Case cases[] = {
      {{"/v", "words" + osc + ".gif"}, 1, "2show: words^[]52;c;aGk=^G.gif: not a GIF file"},
      {{"/v", "gone" + c1 + ".gif"}, 1, "2show: goneM-^]52;c;aGk=M-^\\.gif: No such file"},
      {{"/x" + osc}, 2, "2show: unknown option /x^[]52;c;aGk=^G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<std::string> argv = {TWOSHOW_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    support::Pty pty(80, 25);
    support::Process p({.argv = argv, .cwd = dir.path(), .unset = {"VGATERM"},
                        .err_file = "/dev/tty", .terminal = &pty});
    while (!p.Ended()) pty.Read(50);
    pty.Drain();
    EXPECT_EQ(p.Wait(0).exit_code, c.code);
    const std::string& shown = pty.output();
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\x1b]"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xc2\x9d"), std::string::npos) << shown;
  }
}

}  // namespace
