// --help, --version and usage errors of the console, the interpreter, the outside programs and
// the pack builders, run as a user runs them from a shell: in an empty folder, which they must
// leave empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "project.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

struct Program {
  const char* name;
  const char* exe;
};

constexpr Program kVgaterm{"vgaterm", VGATERM_EXE}, kDoscmd{"doscmd", DOSCMD_EXE},
    kTwoShow{"2show", TWOSHOW_EXE}, kDmp{"dmp", DMP_EXE}, kMkpack{"mkpack", MKPACK_EXE},
    kMkmodules{"mkmodules", MKMODULES_EXE}, kGalveroPack{"galvero-pack", GALVERO_PACK_EXE};

enum class Expect { kHelp, kVersion, kUsageError };

struct Case {
  Program program;
  std::vector<std::string> args;
  Expect expect;
  std::string error = "";  // kUsageError: how the line on standard error starts
};

TEST(ProgramOptions, HelpVersionAndUsageErrors) {
  std::vector<Case> cases;
  for (const Program& p : {kVgaterm, kDoscmd, kTwoShow, kDmp, kMkpack, kMkmodules, kGalveroPack}) {
    const std::string name = p.name;
    cases.push_back({p, {"--help"}, Expect::kHelp});
    cases.push_back({p, {"--version"}, Expect::kVersion});
    cases.push_back({p, {"-w"}, Expect::kUsageError, name + ": unknown option -w"});
  }
  // A pack's settings line may put --help among the player's options: the text, and no file.
  cases.push_back({kDmp, {"-s44100", "--help", "-c2", "cascade.mod"}, Expect::kHelp});
  // The recording is for headless runs only, and names its file.
  cases.push_back({kVgaterm, {"--audio", "out.wav", "--", "/bin/true"}, Expect::kUsageError,
                   "vgaterm: --audio needs --headless"});
  cases.push_back({kVgaterm, {"--headless", "--audio"}, Expect::kUsageError,
                   "vgaterm: --audio needs a value"});
  // A folder named like an option is never made.
  cases.push_back({kMkpack, {"-pack"}, Expect::kUsageError, "mkpack: unknown option -pack"});
  cases.push_back({kMkmodules, {"-music"}, Expect::kUsageError,
                   "mkmodules: unknown option -music"});
  // The pack tool: a command, then its own options.
  cases.push_back({kGalveroPack, {}, Expect::kUsageError, "galvero-pack: no command given"});
  cases.push_back({kGalveroPack, {"show", "pack"}, Expect::kUsageError,
                   "galvero-pack: unknown command show"});
  cases.push_back({kGalveroPack, {"check", "--crop", "pack"}, Expect::kUsageError,
                   "galvero-pack: unknown option --crop"});
  cases.push_back({kGalveroPack, {"check", "a", "b"}, Expect::kUsageError,
                   "galvero-pack: check takes one pack folder"});
  cases.push_back({kGalveroPack, {"picture", "in.png"}, Expect::kUsageError,
                   "galvero-pack: picture takes an image and the picture to write"});

  for (const Case& c : cases) {
    const std::string name = c.program.name;
    SCOPED_TRACE(name + " " + testing::PrintToString(c.args));
    support::ScratchDir dir("cli");
    std::vector<std::string> argv = {c.program.exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Were dmp to play, it would render into the folder rather than look for a sound device.
    const support::Result r = support::Run({.argv = argv,
                                            .cwd = dir.path(),
                                            .env = {"DMP_WAV=" + dir / "out.wav"},
                                            .unset = {"VGATERM"}});
    switch (c.expect) {
      case Expect::kHelp:
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.rfind("usage: " + name + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
        break;
      case Expect::kVersion:
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, name + " (galvero) " GALVERO_VERSION "\n");
        EXPECT_EQ(r.err, "");
        break;
      case Expect::kUsageError: {
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        // One line that says what is wrong; a usage line or a pointer to --help may follow.
        const std::vector<std::string> lines = support::Lines(r.err);
        EXPECT_TRUE(lines.size() == 1 || lines.size() == 2) << r.err;
        if (!lines.empty()) {
          EXPECT_EQ(lines[0].rfind(c.error, 0), 0u) << r.err;
        }
        if (lines.size() == 2) {
          EXPECT_TRUE(lines[1].rfind("usage: " + name + " ", 0) == 0 ||
                      lines[1] == "Try '" + name + " --help'.")
              << r.err;
        }
        break;
      }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "something was written";
  }
}

}  // namespace
