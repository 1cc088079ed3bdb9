// The interpreter as the menu program meets it: a process started with /C and the words of a
// command line, in a scratch directory, its console output captured raw (VGATERM=1, stdout a
// pipe: no translation) and its final directory read from the hand-back pipe.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

using support::ReadFile;
using support::WriteFile;

// The descriptor number the child gets for the directory hand-back.
constexpr int kCwdFd = 7;

void CopyExecutable(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

// Before it starts a program the interpreter takes the console, which the platform announces
// to vgaterm with ESC _ S : ; that is not the command's output.
std::string ConsoleText(std::string out) {
  const std::string start = "\x1b_S:";
  for (std::size_t at; (at = out.find(start)) != std::string::npos;) out.erase(at, start.size());
  return out;
}

// A scratch pack:
//   notes.txt ("hello"), Pics/, Pics/Deeper/, Pics/a.txt
//   path/PROG (the recorder, reached through PATH)
//   bin/doscmd and bin/rec (the interpreter with a native program beside it, not on PATH)
class DosCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "Pics" / "Deeper");
    fs::create_directories(root_ / "path");
    fs::create_directories(root_ / "bin");
    WriteFile(root_ / "notes.txt", "hello");
    WriteFile(root_ / "Pics" / "a.txt", "in pics");
    CopyExecutable(PROG_RECORD_ARGS_EXE, root_ / "path" / "PROG");
    CopyExecutable(DOSCMD_EXE, root_ / "bin" / "doscmd");
    CopyExecutable(PROG_RECORD_ARGS_EXE, root_ / "bin" / "rec");
  }
  // Runs "doscmd /C" with the words of `line` from directory `from` (relative to the pack).
  support::Result Cmd(const std::string& line, const std::string& from = "") {
    support::Command c;
    c.argv = {(root_ / "bin" / "doscmd").string(), "/C"};
    std::istringstream words(line);
    for (std::string w; words >> w;) c.argv.push_back(w);
    c.cwd = (root_ / from).string();
    c.env = {"VGATERM=1", "PATH=" + (root_ / "path").string(),
             "RECORD_FILE=" + (root_ / "record.txt").string(),
             "DOS_CWD_FD=" + std::to_string(kCwdFd), "RECORD_PROBE_FD=" + std::to_string(kCwdFd)};
    c.clean_env = true;
    c.input = "";
    c.hand_back_fd = kCwdFd;
    support::Result r = support::Run(c, 10000);
    EXPECT_FALSE(r.timed_out) << line;
    EXPECT_EQ(r.exit_code, 0) << line;
    return r;
  }

  std::vector<std::string> Recorded() { return support::Lines(ReadFile(root_ / "record.txt")); }

  support::ScratchDir scratch_{"doscmd"};
  fs::path root_ = scratch_.path();
};

TEST_F(DosCmd, CdChangesTheDirectoryItHandsBack) {
  struct Case {
    std::string from, line, message, to;
  };
  const Case cases[] = {
      {"", "cd pics", "", "Pics"},
      {"", "CD PICS\\deeper", "", "Pics/Deeper"},
      {"", "cd Pics/Deeper", "", "Pics/Deeper"},
      {"Pics", "cd..", "", ""},
      {"Pics", "cd ..", "", ""},
      {"Pics/Deeper", "Cd..\\..", "", ""},
      {"Pics", "CHDIR deeper", "", "Pics/Deeper"},
      {"", "cd nowhere", "Invalid directory\r\n", ""},
      {"", "cd notes.txt", "Invalid directory\r\n", ""},
      {"Pics", "cd ..\\nowhere", "Invalid directory\r\n", "Pics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " from '" + c.from + "'");
    support::Result r = Cmd(c.line, c.from);
    // Nothing else: no console start that would end a picture shown meanwhile.
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.handed_back, c.to.empty() ? root_.string() : (root_ / c.to).string());
  }
}

TEST_F(DosCmd, ClsClearsTheScreen) {
  for (const char* line : {"cls", "CLS", "Cls"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Cmd(line).out, "\x1b[2J");
  }
}

TEST_F(DosCmd, TypeCopiesBytesUnchangedUpToCtrlZ) {
  // Every byte value but 26, past one read buffer, with escape sequences, lone LFs and NULs.
  std::string body;
  for (int round = 0; round < 24; ++round) {
    for (int b = 0; b < 256; ++b) {
      if (b != 26) body += static_cast<char>(b);
    }
  }
  body += "\x1b[1;33mART\x1b[0m\n\r\n";
  WriteFile(root_ / "art.ans", body + "\x1a" + "SAUCE00 after the end");
  WriteFile(root_ / "plain.txt", body);
  WriteFile(root_ / "Pics" / "Ctrlz.txt", "\x1a" "nothing");

  struct Case {
    std::string line, out;
  };
  const Case cases[] = {
      {"type art.ans", body},
      {"TYPE ART.ANS", body},
      {"type plain.txt", body},
      {"type pics\\CTRLZ.TXT", ""},
      {"Type Notes.Txt", "hello"},
      {"type missing.txt", "File not found\r\n"},
      {"type pics", "File not found\r\n"},
      {"type", "Required parameter missing\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string out = Cmd(c.line).out;
    EXPECT_EQ(out.size(), c.out.size());
    EXPECT_TRUE(out == c.out);
  }
}

TEST_F(DosCmd, DelRemovesOneFile) {
  struct Case {
    std::string line, message, gone, kept;
  };
  const Case cases[] = {
      {"del notes.txt", "", "notes.txt", ""},
      {"DEL NOTES.TXT", "", "notes.txt", ""},
      {"erase pics\\A.TXT", "", "Pics/a.txt", "notes.txt"},
      {"del missing.txt", "File not found\r\n", "", "notes.txt"},
      {"del pics", "Access denied\r\n", "", "Pics/a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile(root_ / "notes.txt", "hello");
    WriteFile(root_ / "Pics" / "a.txt", "in pics");
    EXPECT_EQ(Cmd(c.line).out, c.message);
    if (!c.gone.empty()) {
      EXPECT_FALSE(fs::exists(root_ / c.gone));
    }
    if (!c.kept.empty()) {
      EXPECT_TRUE(fs::exists(root_ / c.kept));
    }
  }
}

TEST_F(DosCmd, RenRenamesInPlaceAndNeverReplaces) {
  struct Case {
    std::string line, message;
    std::vector<std::pair<std::string, std::string>> after;  // file and its content; "" = absent
  };
  const std::string dup = "Duplicate file name or file not found\r\n";
  const Case cases[] = {
      {"ren notes.txt memo.txt", "", {{"notes.txt", ""}, {"memo.txt", "hello"}}},
      {"REN NOTES.TXT Memo.Txt", "", {{"notes.txt", ""}, {"Memo.Txt", "hello"}}},
      {"ren pics\\A.TXT b.txt", "", {{"Pics/a.txt", ""}, {"Pics/b.txt", "in pics"}, {"b.txt", ""}}},
      {"ren notes.txt other.txt", dup, {{"notes.txt", "hello"}, {"other.txt", "precious"}}},
      {"ren notes.txt OTHER.TXT", dup, {{"notes.txt", "hello"}, {"other.txt", "precious"}, {"OTHER.TXT", ""}}},
      {"ren missing.txt x.txt", dup, {{"x.txt", ""}}},
      {"ren notes.txt pics\\x.txt", "Invalid parameter\r\n", {{"notes.txt", "hello"}, {"Pics/x.txt", ""}}},
      {"ren notes.txt", "Required parameter missing\r\n", {{"notes.txt", "hello"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const char* stale : {"memo.txt", "Memo.Txt", "Pics/b.txt", "x.txt"}) fs::remove(root_ / stale);
    WriteFile(root_ / "notes.txt", "hello");
    WriteFile(root_ / "other.txt", "precious");
    WriteFile(root_ / "Pics" / "a.txt", "in pics");
    EXPECT_EQ(Cmd(c.line).out, c.message);
    for (const auto& [file, content] : c.after) {
      SCOPED_TRACE(file);
      if (content.empty()) {
        EXPECT_FALSE(fs::exists(root_ / file));
      } else {
        EXPECT_EQ(ReadFile(root_ / file), content);
      }
    }
  }
}

TEST_F(DosCmd, ProgramsAreFoundWithoutRegardToCaseOrEnding) {
  CopyExecutable(PROG_RECORD_ARGS_EXE, root_ / "Pics" / "Local");
  struct Case {
    std::string from, line;
  };
  const Case cases[] = {
      {"", "prog one two"},     {"", "PROG one two"},       {"", "prog.exe one two"},
      {"", "Prog.COM one two"}, {"Pics", "local one two"},   {"Pics", "LOCAL.EXE one two"},
      {"", "pics\\local one two"},
      // Not in the directory nor on PATH: the native programs beside the interpreter.
      {"", "rec one two"},          {"Pics", "REC.exe one two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(root_ / "record.txt");
    EXPECT_EQ(ConsoleText(Cmd(c.line, c.from).out), "");
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"one", "two", "#probe closed"}));
  }
}

TEST_F(DosCmd, ShellCharactersReachTheProgramAsPlainArguments) {
  WriteFile(root_ / "victim", "still here");
  const std::vector<std::string> words = {
      "-s44100;rm", "victim", "|", "cat", "&&", "touch", "pwned", "$(touch", "pwned2)",
      "`touch", "pwned3`", "<victim", ">out", "2>&1", "a*b?", "'q'", "\"dq\"", "x;y|z&w",
  };
  std::string line = "prog";
  for (const std::string& w : words) line += " " + w;
  EXPECT_EQ(ConsoleText(Cmd(line).out), "");
  std::vector<std::string> expected = words;
  expected.push_back("#probe closed");
  EXPECT_EQ(Recorded(), expected);
  EXPECT_EQ(ReadFile(root_ / "victim"), "still here");
  for (const char* made : {"pwned", "pwned2", "pwned3", "out"}) EXPECT_FALSE(fs::exists(root_ / made)) << made;
}

TEST_F(DosCmd, DosExecutableRunsTheNativeProgramBesideTheInterpreter) {
  const std::string mz = std::string("MZ\x90\x00\x03\x00\x00\x00", 8) + "This program cannot be run here";
  WriteFile(root_ / "REC.EXE", mz);
  WriteFile(root_ / "GHOST.EXE", mz);
  struct Case {
    std::string line, message;
    std::vector<std::string> recorded;
  };
  const Case cases[] = {
      {"rec.exe -v pic.gif", "", {"-v", "pic.gif", "#probe closed"}},
      {"REC /x", "", {"/x", "#probe closed"}},
      {"ghost.exe a", "Cannot run DOS program GHOST.EXE\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(root_ / "record.txt");
    EXPECT_EQ(ConsoleText(Cmd(c.line).out), c.message);
    EXPECT_EQ(Recorded(), c.recorded);
  }
}

TEST_F(DosCmd, UnknownCommandsAreBadCommands) {
  WriteFile(root_ / "readme.doc", "text");
  for (const char* line : {"nosuch", "nosuch.exe arg", "readme.doc", "pics", "nowhere\\prog"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ConsoleText(Cmd(line).out), "Bad command or file name\r\n");
  }
}

TEST_F(DosCmd, WithoutSlashCItPrintsUsageAndFails) {
  const support::Result r = support::Run({.argv = {(root_ / "bin" / "doscmd").string(), "cd", "pics"},
                                          .cwd = root_.string(),
                                          .env = {"VGATERM=1"},
                                          .clean_env = true,
                                          .input = ""},
                                         10000);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
}

}  // namespace
