// galvero's entries in vgaterm headless: real platform, doscmd as COMSPEC, vorn, a pack written
// by make_pack.py whose DOS programs run as recording stand-ins for the viewer and the player.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/vgaterm.h"

namespace {

// Skips the opening pictures; the main menu picture is up afterwards.
constexpr char kToMainMenu[] = "mode 19\nkey esc\nquiet 1\n";
// Entry 5, skipping the closing pictures.
constexpr char kEnd[] = "key 5 esc\n";

class EntriesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const support::Result made =
        support::Run({.argv = {PYTHON3_EXE, MAKE_PACK_PY, pack_.path(), programs_.path(), VORN_EXE}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  // Runs galvero in the pack with `script`; vgaterm's exit code (galvero's, 124 on a timeout).
  // The last text screen goes to last.txt.
  int Run(const std::string& script, const std::string& comspec = DOSCMD_EXE,
          const std::string& path_first = "") {
    support::Headless h;
    h.vgaterm = VGATERM_EXE;
    h.program = {GALVERO_EXE};
    h.script = script;
    h.script_file = "script.txt";
    h.text = "last.txt";
    h.timeout_s = 15;
    h.run.cwd = pack_.path();
    h.run.env = {"COMSPEC=" + comspec, "DOSCMD_PROGRAMS=" + programs_.path()};
    if (!path_first.empty()) {
      const char* path = std::getenv("PATH");
      h.run.env.push_back("PATH=" + path_first + ":" + (path ? path : "/usr/bin:/bin"));
    }
    const support::HeadlessResult r = support::RunHeadless(h);
    err_ = r.err;
    return r.exit_code;
  }

  bool Exists(const std::string& relative) const { return support::Exists(pack_ / relative); }

  // A text dump as 25 rows without their trailing blanks.
  std::vector<std::string> Rows(const std::string& relative) const {
    return support::Rows(pack_.Read(relative));
  }

  support::ScratchDir pack_{"e2e_entries"};
  support::ScratchDir programs_{"e2e_programs"};  // what the pack's DOS programs run as
  std::string err_;
};

// Rows "THI line NN" for the given line numbers, then empty rows up to 25.
std::vector<std::string> ArtRows(const std::vector<int>& lines) {
  std::vector<std::string> rows;
  for (int n : lines) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "THI line %02d", n);
    rows.push_back(buf);
  }
  rows.resize(25);
  return rows;
}

std::vector<int> LineOneAnd(int from, int to) {
  std::vector<int> v = {1};
  for (int n = from; n <= to; n++) v.push_back(n);
  return v;
}

TEST_F(EntriesEndToEnd, ArtViewerScrollsTheWindowBelowLineOne) {
  std::string script = kToMainMenu;
  script +=
      "key 1\nquiet 1\nkey 1\nquiet 1\ntext top0.txt\n"
      "key down\nquiet 1\ntext top1.txt\n"
      "key down\nquiet 1\nkey up\nquiet 1\ntext back1.txt\n"
      "key esc\nquiet 1\nkey 3\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << err_;
  EXPECT_EQ(Rows("top0.txt"), ArtRows(LineOneAnd(2, 23)));
  EXPECT_EQ(Rows("top1.txt"), ArtRows(LineOneAnd(3, 24)));
  EXPECT_EQ(Rows("back1.txt"), ArtRows(LineOneAnd(3, 24)));
  EXPECT_FALSE(Exists("ansi/temp"));
  EXPECT_FALSE(Exists("temp"));
}

TEST_F(EntriesEndToEnd, ViewerAndPlayerGetTheirArgumentsAsPlainWords) {
  // Shell syntax in the settings stays text: no shell ever sees it.
  pack_.Write("vornuse.cfg", "16\r\n22050;$(touch pwned)\r\n");
  std::string script = kToMainMenu;
  script += "key 2\nquiet 1\nkey 0\nquiet 1\nkey e\nquiet 1\n";
  script += "key 3\nquiet 1\nkey 2\nquiet 1\nkey e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << err_;
  EXPECT_EQ(pack_.Read("gifs/args.txt"), "/v\ncorsair.gif\n");
  EXPECT_EQ(pack_.Read("music/args.txt"), "-s22050;$(touch\npwned)\n-c16\nlodestar.s3m\n");
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_FALSE(Exists("music/pwned"));
}

TEST_F(EntriesEndToEnd, CompanionRunsVornAndItsLastKeyIsTheMainMenusNextChoice) {
  std::string script = kToMainMenu;
  script += "key 4\nquiet 1\ntext page1.txt\n";
  script += "key space space space space space\nquiet 1\ntext page6.txt\n";
  // The 5 that ends vorn is the only 5 sent: the program ends only if the main menu reads it.
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << err_;
  std::vector<std::string> page1 = Rows("page1.txt");
  ASSERT_EQ(page1.size(), 25u);
  EXPECT_EQ(page1[16], "VORN a KEY for MORE");
  std::vector<std::string> page6 = Rows("page6.txt");
  ASSERT_EQ(page6.size(), 25u);
  // The last page's titled box: "     ┌─Greetingz─".
  EXPECT_EQ(page6[0].substr(0, 20), "     \xe2\x94\x8c\xe2\x94\x80" "Greetingz");
  EXPECT_TRUE(Exists("vornapp/VORN.VRN"));
  EXPECT_FALSE(Exists("vornapp/VORN.EXE"));
}

// Ctrl+2 is a key without a character, 0 and then scan code 3, and nothing ends on it: the menus
// pass over both reads, the art viewer too, and vorn turns two pages. Ctrl-Break then ends vorn,
// the program running, and galvero goes on at its main menu.
TEST_F(EntriesEndToEnd, CtrlTwoIsAKeyAndCtrlBreakEndsOnlyTheRunningProgram) {
  std::string script = kToMainMenu;
  script += "key ctrl-2\nquiet 1\n";
  script += "key 1\nquiet 1\nkey ctrl-2\nquiet 1\nkey 1\nquiet 1\n";
  script += "key ctrl-2\nquiet 1\ntext art.txt\nkey esc\nquiet 1\nkey 3\nquiet 1\n";
  script += "key 4\nmode 3\nquiet 1\nkey ctrl-2\nquiet 1\ntext vorn.txt\n";
  script += "key ctrl-break\nmode 19\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << err_;
  EXPECT_EQ(Rows("art.txt"), ArtRows(LineOneAnd(2, 23)));
  const std::vector<std::string> vorn = Rows("vorn.txt");
  EXPECT_NE(std::find_if(vorn.begin(), vorn.end(),
                         [](const std::string& row) {
                           return row.find("Bulletin Board Systems:") != std::string::npos;
                         }),
            vorn.end())
      << "not vorn's third page";
  EXPECT_TRUE(Exists("vornapp/VORN.VRN"));
  EXPECT_FALSE(Exists("vornapp/VORN.EXE"));
}

TEST_F(EntriesEndToEnd, AnInterpreterThatCannotStartIsReported) {
  // Without the interpreter "cd ansi" does nothing: the art file is looked for in the root,
  // where it is not, and the program ends with runtime error 2.
  std::string script = kToMainMenu;
  script += "key 1\nquiet 1\nkey 1\n";
  ASSERT_EQ(Run(script, pack_ / "no-such-interpreter"), 2) << err_;
  std::vector<std::string> rows = Rows("last.txt");
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Could not execute COMMAND.COM");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2].substr(0, 21), "Runtime error 002 at ");
}

TEST_F(EntriesEndToEnd, AMissingDirectoryStillGetsItsClosingCdAndThePictureIsMissing) {
  // The viewer moves to PATH, so it still runs, in the pack's root; the closing "cd.." then
  // leaves the pack for the folder it is in, where the gallery's picture is not.
  std::filesystem::create_directory(pack_ / "bin");
  std::filesystem::rename(pack_ / "gifs/2SHOW.EXE", pack_ / "bin/2SHOW.EXE");
  std::filesystem::remove_all(pack_ / "gifs");
  std::string script = kToMainMenu;
  script += "key 2\nquiet 1\nkey 1\nquiet 1\n";
  ASSERT_EQ(Run(script, DOSCMD_EXE, pack_ / "bin"), 3) << err_;
  EXPECT_EQ(pack_.Read("args.txt"), "/v\nnimbus.gif\n");
  bool reported = false;
  for (const std::string& row : Rows("last.txt")) {
    reported |= row.rfind("Runtime error 003 at ", 0) == 0;
  }
  EXPECT_TRUE(reported) << pack_.Read("last.txt");
}

}  // namespace
