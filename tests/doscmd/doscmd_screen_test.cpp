// The interpreter on vgaterm's headless screen, started by a stand-in for the menu program
// that shows a picture first: the built-ins leave the picture mode alone (their messages go to
// the text memory that is not shown), a "cd" holds for the caller afterwards, and Ctrl-Break
// in a program the interpreter started ends that program only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/vgaterm.h"

namespace fs = std::filesystem;

namespace {

// The interpreter's stand-in caller inside headless vgaterm, in `dir`.
support::HeadlessResult RunOnScreen(const support::ScratchDir& dir,
                                    std::vector<std::string> program, const std::string& script) {
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  program.insert(program.begin(), PROG_PICTURE_THEN_COMMANDS_EXE);
  h.program = program;
  h.script = script;
  h.script_file = dir / "script";
  h.shot = dir / "end.png";
  h.text = dir / "end.txt";
  h.run.cwd = dir.path();
  h.run.env = {"PATH=/usr/bin:/bin"};
  h.run.clean_env = true;
  return support::RunHeadless(h);
}

TEST(DosCmdScreen, BuiltInsLeaveThePictureAndTheDirectoryHolds) {
  support::ScratchDir dir("doscmd-screen");
  fs::create_directories(dir / "GIFS");
  const support::HeadlessResult r = RunOnScreen(dir, {DOSCMD_EXE, "cd nowhere", "cd gifs"}, "");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);

  EXPECT_EQ(std::make_pair(r.shot.width, r.shot.height), std::make_pair(320, 200))
      << "still the picture mode";
  const std::vector<std::string> rows = support::Rows(r.text);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "Invalid directory");
  EXPECT_EQ(rows[1], "now in " + dir / "GIFS");
}

TEST(DosCmdScreen, CtrlBreakEndsTheProgramNotTheInterpreter) {
  support::ScratchDir dir("doscmd-break");
  // The DOS program VORN.EXE runs as vorn (beside the interpreter), which waits at its first
  // page; Ctrl-Break there.
  dir.Write("VORN.EXE", "MZ a DOS program");
  // The stand-in holds its picture until a key; then vorn's start is back in text mode.
  const support::HeadlessResult r =
      RunOnScreen(dir, {"--key", DOSCMD_EXE, "vorn"},
                  "mode 19 10\nkey x\nmode 3 10\nquiet 0.5 10\nkey ctrl-break\n");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << "the stand-in went on after the interpreter";

  const std::vector<std::string> rows = support::Rows(r.text);
  ASSERT_EQ(rows.size(), 25u);
  // Page 1 is 17 lines ending with the prompt; the break's ^C under it, then the stand-in.
  EXPECT_EQ(rows[16], "VORN a KEY for MORE");
  EXPECT_EQ(rows[17], "^C");
  EXPECT_EQ(rows[18], "now in " + dir.path());
}

}  // namespace
