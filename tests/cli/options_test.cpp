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
    kMkmodules{"mkmodules", MKMODULES_EXE}, kGalveroPack{"galvero-pack", GALVERO_PACK_EXE},
    kGalvero{"galvero", GALVERO_EXE}, kVorn{"vorn", VORN_EXE};

enum class Expect { kHelp, kVersion, kUsageError };

struct Case {
  Program program;
  std::vector<std::string> args;
  Expect expect;
  std::string error = "";  // kUsageError: how the line on standard error starts
};

TEST(ProgramOptions, HelpVersionAndUsageErrors) {
  std::vector<Case> cases;
  for (const Program& p :
       {kVgaterm, kDoscmd, kTwoShow, kDmp, kMkpack, kMkmodules, kGalveroPack, kGalvero, kVorn}) {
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
  // The window's and the speakers' values are checked before anything starts.
  cases.push_back({kVgaterm, {"--zoom", "0", "--", "/bin/true"}, Expect::kUsageError,
                   "vgaterm: bad --zoom \"0\" (1 to 16)"});
  cases.push_back({kVgaterm, {"--zoom", "17", "--", "/bin/true"}, Expect::kUsageError,
                   "vgaterm: bad --zoom \"17\" (1 to 16)"});
  cases.push_back({kVgaterm, {"--volume", "101", "--", "/bin/true"}, Expect::kUsageError,
                   "vgaterm: bad --volume \"101\" (0 to 100)"});
  cases.push_back({kVgaterm, {"--volume", "-1", "--", "/bin/true"}, Expect::kUsageError,
                   "vgaterm: bad --volume \"-1\" (0 to 100)"});
  cases.push_back({kVgaterm, {"--volume"}, Expect::kUsageError,
                   "vgaterm: --volume needs a value"});
  // galvero and vorn: -h is no short --help, a second pack is refused, and vgaterm's options are
  // galvero's words before any vgaterm starts.
  cases.push_back({kGalvero, {"-h"}, Expect::kUsageError, "galvero: unknown option -h"});
  cases.push_back({kGalvero, {"--bogus", "pack"}, Expect::kUsageError,
                   "galvero: unknown option --bogus"});
  cases.push_back({kGalvero, {"one", "two"}, Expect::kUsageError,
                   "galvero: one and two: one pack at a time"});
  cases.push_back({kGalvero, {"--demo", "pack"}, Expect::kUsageError,
                   "galvero: --demo and pack: one pack at a time"});
  cases.push_back({kGalvero, {"--zoom"}, Expect::kUsageError, "galvero: --zoom needs a value"});
  cases.push_back({kGalvero, {"--zoom", "x2"}, Expect::kUsageError,
                   "galvero: bad --zoom \"x2\" (1 to 16)"});
  cases.push_back({kGalvero, {"--volume", "1000"}, Expect::kUsageError,
                   "galvero: bad --volume \"1000\" (0 to 100)"});
  cases.push_back({kGalvero, {"--scale", "big"}, Expect::kUsageError,
                   "galvero: bad --scale \"big\" (sharp, integer or nearest)"});
  cases.push_back({kVorn, {"-h"}, Expect::kUsageError, "vorn: unknown option -h"});
  cases.push_back({kVorn, {"pack"}, Expect::kUsageError, "vorn: no arguments are taken, not pack"});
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

  // "usage: NAME" and its arguments, if any.
  auto usage_line = [](const std::string& text, const std::string& name) {
    const std::string start = "usage: " + name;
    return text.rfind(start, 0) == 0 &&
           (text.size() == start.size() || text[start.size()] == ' ' ||
            text[start.size()] == '\n');
  };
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
        EXPECT_TRUE(usage_line(r.out, name)) << r.out;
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
          EXPECT_TRUE(usage_line(lines[1], name) ||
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
