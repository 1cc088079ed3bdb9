// The interpreter on vgaterm's headless screen, started by a stand-in for the menu program
// that shows a picture first: the built-ins leave the picture mode alone (their messages go to
// the text memory that is not shown), a "cd" holds for the caller afterwards, and Ctrl-Break
// in a program the interpreter started ends that program only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/doscmd/child.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header chunk.
std::pair<int, int> PngSize(const std::string& png) {
  auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  return {be32(16), be32(20)};
}

std::string RightTrimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

TEST(DosCmdScreen, BuiltInsLeaveThePictureAndTheDirectoryHolds) {
  std::string tmpl = (fs::temp_directory_path() / "doscmd-screen-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = fs::canonical(tmpl);
  fs::create_directories(dir / "GIFS");

  testchild::Spec spec;
  spec.argv = {VGATERM_EXE,       "--headless", "--timeout", "10", "--shot", (dir / "end.png").string(),
               "--text",          (dir / "end.txt").string(), "--", MENU_STAND_IN_EXE, DOSCMD_EXE,
               "cd nowhere",      "cd gifs"};
  spec.cwd = dir.string();
  spec.env = {"PATH=/usr/bin:/bin"};
  spec.timeout_ms = 30000;
  testchild::Result r = testchild::Run(spec);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);

  EXPECT_EQ(PngSize(ReadFile(dir / "end.png")), std::make_pair(320, 200)) << "still the picture mode";
  std::vector<std::string> rows;
  std::istringstream text(ReadFile(dir / "end.txt"));
  for (std::string row; std::getline(text, row);) rows.push_back(RightTrimmed(row));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "Invalid directory");
  EXPECT_EQ(rows[1], "now in " + (dir / "GIFS").string());
  fs::remove_all(dir);
}

TEST(DosCmdScreen, CtrlBreakEndsTheProgramNotTheInterpreter) {
  std::string tmpl = (fs::temp_directory_path() / "doscmd-break-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = fs::canonical(tmpl);
  // vorn (found beside the interpreter) waits at its first page; Ctrl-Break there.
  // The stand-in holds its picture until a key; then vorn's start is back in text mode.
  std::ofstream(dir / "script") << "mode 19 10\nkey x\nmode 3 10\nquiet 0.5 10\nkey ctrl-break\n";

  testchild::Spec spec;
  spec.argv = {VGATERM_EXE, "--headless", "--script", (dir / "script").string(), "--timeout", "10",
               "--text", (dir / "end.txt").string(), "--", MENU_STAND_IN_EXE, "--key", DOSCMD_EXE,
               "vorn"};
  spec.cwd = dir.string();
  spec.env = {"PATH=/usr/bin:/bin"};
  spec.timeout_ms = 30000;
  testchild::Result r = testchild::Run(spec);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << "the stand-in went on after the interpreter";

  std::vector<std::string> rows;
  std::istringstream text(ReadFile(dir / "end.txt"));
  for (std::string row; std::getline(text, row);) rows.push_back(RightTrimmed(row));
  ASSERT_EQ(rows.size(), 25u);
  // Page 1 is 17 lines ending with the prompt; the break's ^C under it, then the stand-in.
  EXPECT_EQ(rows[16], "VORN a KEY for MORE");
  EXPECT_EQ(rows[17], "^C");
  EXPECT_EQ(rows[18], "now in " + dir.string());
  fs::remove_all(dir);
}

}  // namespace
