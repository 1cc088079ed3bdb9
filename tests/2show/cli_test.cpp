// 2show as a process: its usage and its one-line refusals, which need no screen.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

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

}  // namespace
