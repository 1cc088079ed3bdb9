// The interpreter as the menu program meets it: a process started with /C and the words of a
// command line, in a scratch directory, its console output captured raw (VGATERM=1, stdout a
// pipe: no translation) and its final directory read from the hand-back pipe.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/escapes.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"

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

// A DOS program as doscmd tells one: the MZ signature (and here a message it never shows).
const std::string kDosProgram = std::string("MZ\x90\x00\x03\x00\x00\x00", 8) + "a DOS program";

// A scratch pack, and outside it the installation:
//   notes.txt ("hello"), Pics/, Pics/Deeper/, Pics/a.txt
//   path/PROG.EXE (a DOS program, reached through PATH)
//   install: bin/doscmd and bin/rec (the interpreter with a native program beside it),
//   progs/prog, progs/local, progs/rec (the native programs DOSCMD_PROGRAMS may name)
// Every native program is the recorder, which writes the name it was started by and its
// arguments.
class DosCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "Pics" / "Deeper");
    fs::create_directories(root_ / "path");
    WriteFile(root_ / "notes.txt", "hello");
    WriteFile(root_ / "Pics" / "a.txt", "in pics");
    WriteFile(root_ / "path" / "PROG.EXE", kDosProgram);
    install_.MakeDir("bin");
    install_.MakeDir("progs");
    CopyExecutable(DOSCMD_EXE, install_ / "bin/doscmd");
    CopyExecutable(PROG_RECORD_ARGS_EXE, install_ / "bin/rec");
    for (const char* name : {"prog", "local", "rec"}) {
      CopyExecutable(PROG_RECORD_ARGS_EXE, install_ / ("progs/" + std::string(name)));
    }
  }

  std::string Programs() const { return "DOSCMD_PROGRAMS=" + install_ / "progs"; }

  // Runs "doscmd /C" with the words of `line` from directory `from` (relative to the pack),
  // with `env` added to its environment (by default the programs folder; "" adds nothing).
  support::Result Cmd(const std::string& line, const std::string& from = "") {
    return CmdWith({Programs()}, line, from);
  }
  support::Result CmdWith(const std::vector<std::string>& env, const std::string& line,
                          const std::string& from = "") {
    support::Command c;
    c.argv = {install_ / "bin/doscmd", "/C"};
    std::istringstream words(line);
    for (std::string w; words >> w;) c.argv.push_back(w);
    c.cwd = (root_ / from).string();
    // PWD as a shell passes it: the way to the directory, links kept.
    c.env = {"VGATERM=1", "PATH=" + (root_ / "path").string(), "PWD=" + c.cwd,
             "RECORD_FILE=" + (root_ / "record.txt").string(),
             "DOS_CWD_FD=" + std::to_string(kCwdFd), "RECORD_PROBE_FD=" + std::to_string(kCwdFd)};
    for (const std::string& e : env) {
      if (!e.empty()) c.env.push_back(e);
    }
    c.clean_env = true;
    c.input = "";
    c.hand_back_fd = kCwdFd;
    fs::remove(root_ / "record.txt");
    support::Result r = support::Run(c, 10000);
    EXPECT_FALSE(r.timed_out) << line;
    EXPECT_EQ(r.exit_code, 0) << line;
    return r;
  }

  // The program the last command started (the name it was started by), and its arguments;
  // empty when none was started.
  std::string Ran() {
    const std::vector<std::string> lines = support::Lines(ReadFile(root_ / "record.txt"));
    return lines.empty() ? std::string() : lines[0];
  }
  std::vector<std::string> Recorded() {
    std::vector<std::string> lines = support::Lines(ReadFile(root_ / "record.txt"));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  support::ScratchDir scratch_{"doscmd"};
  support::ScratchDir install_{"doscmd-install"};
  fs::path root_ = scratch_.path();
};

TEST_F(DosCmd, CdChangesTheDirectoryItHandsBack) {
  // A folder linked from elsewhere: ".." goes back the way it came, as in DOS.
  support::ScratchDir elsewhere("doscmd-elsewhere");
  elsewhere.MakeDir("Inner");
  fs::create_directory_symlink(elsewhere.path(), root_ / "Linked");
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
      {"", "cd linked", "", "Linked"},
      {"Linked", "cd..", "", ""},
      {"Linked", "cd inner\\..\\..\\pics", "", "Pics"},
      {"Linked/Inner", "cd ..\\..", "", ""},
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

// On a terminal of its own (no VGATERM) what `type` shows goes through the platform's filter:
// each escape of support::HostileEscapes reaches the terminal only as it shows there (a string
// not at all) wherever type's reads cut it, and a string the file's end cuts leaves nothing.
TEST_F(DosCmd, TypeOnATerminalGivesItNoEscapeStrings) {
  constexpr std::size_t kRead = 4096;  // type's reads, each one console write
  std::string file, want;
  for (const support::EscapeCase& c : support::HostileEscapes()) {
    if (c.bytes.find('\x1a') != std::string::npos) continue;  // Ctrl-Z ends type there
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // Dots up to where the case starts `cut` bytes before a read ends.
      const std::size_t start = (file.size() + 1 + cut + kRead - 1) / kRead * kRead - cut;
      const std::string dots(start - file.size(), '.');
      file += dots + c.bytes;
      want += dots + c.shown;
    }
  }
  file += "end\x1b]52;c;cm0gLXJmIH4vKg==";
  want += "end";
  WriteFile(root_ / "evil.ans", file);

  support::Pty pty;
  support::Process doscmd({.argv = {install_ / "bin/doscmd", "/C", "type", "evil.ans"},
                           .cwd = root_.string(),
                           .env = {"PWD=" + root_.string(), "TERM=xterm-256color"},
                           .clean_env = true,
                           .terminal = &pty});
  pty.CloseSlave();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && pty.Read(100)) {
  }
  EXPECT_EQ(doscmd.Wait(5000).exit_code, 0);
  const std::string& got = pty.output();
  const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  EXPECT_TRUE(got == want) << got.size() << " bytes against " << want.size() << ", first apart at "
                           << (differ.first - got.begin()) << ": "
                           << testing::PrintToString(got.substr(differ.first - got.begin(), 40));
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

// A read-only file (no write bit at all) is not deleted, whoever runs the interpreter (root
// too): "Access denied", as DOS says. DOS renames one, and so does ren: it keeps its mode.
TEST_F(DosCmd, ReadOnlyFilesAreNotDeletedButMayBeRenamed) {
  WriteFile(root_ / "locked.txt", "kept");
  fs::permissions(root_ / "locked.txt", fs::perms(0444));
  EXPECT_EQ(Cmd("del locked.txt").out, "Access denied\r\n");
  EXPECT_EQ(ReadFile(root_ / "locked.txt"), "kept");
  EXPECT_EQ(Cmd("ren LOCKED.TXT moved.txt").out, "");
  EXPECT_FALSE(fs::exists(root_ / "locked.txt"));
  EXPECT_EQ(ReadFile(root_ / "moved.txt"), "kept");
  EXPECT_EQ(fs::status(root_ / "moved.txt").permissions(), fs::perms(0444));
}

// Nothing outside the pack's root is deleted or renamed, whatever way a name leads out.
TEST_F(DosCmd, DelAndRenStayInsideThePack) {
  support::ScratchDir outside("doscmd-outside");
  outside.Write("victim", "precious");
  fs::create_directory_symlink(outside.path(), root_ / "Out");
  fs::create_symlink(outside / "victim", root_ / "victim-link");
  const std::string up = "..\\" + fs::path(outside.path()).filename().string() + "\\victim";
  const std::string pack_root = std::string(kPackRootVariable) + "=" + root_.string();
  struct Case {
    std::string root, from, line, message;
  };
  const Case cases[] = {
      {pack_root, "", "del out\\victim", "Access denied\r\n"},
      {pack_root, "", "ren OUT\\victim moved", "Access denied\r\n"},
      {pack_root, "", "del " + up, "Access denied\r\n"},
      {pack_root, "", "ren " + up + " moved", "Access denied\r\n"},
      // A link in the pack goes; what it names stays.
      {pack_root, "", "del victim-link", ""},
      // The root the menu program hands down counts, not the directory the command runs in.
      {pack_root, "Pics", "del ..\\notes.txt", ""},
      {Programs(), "Pics", "del ..\\notes.txt", "Access denied\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " from '" + c.from + "'");
    WriteFile(root_ / "notes.txt", "hello");
    EXPECT_EQ(CmdWith({c.root}, c.line, c.from).out, c.message);
  }
  EXPECT_EQ(ReadFile(outside / "victim"), "precious");
  EXPECT_FALSE(fs::exists(outside / "moved"));
  EXPECT_FALSE(support::Exists(root_ / "victim-link"));
}

TEST_F(DosCmd, ProgramsAreFoundWithoutRegardToCaseOrEnding) {
  WriteFile(root_ / "Pics" / "Local.com", kDosProgram);
  struct Case {
    std::string from, line, ran;
  };
  const Case cases[] = {
      {"", "prog one two", "prog"},         {"", "PROG one two", "prog"},
      {"", "prog.exe one two", "prog"},     {"", "Prog.Exe one two", "prog"},
      {"Pics", "local one two", "local"},   {"Pics", "LOCAL.COM one two", "local"},
      {"", "pics\\local one two", "local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ConsoleText(Cmd(c.line, c.from).out), "");
    EXPECT_EQ(Ran(), install_ / ("progs/" + c.ran));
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

// A DOS program runs as the installation's native program of its base name: from the folder
// DOSCMD_PROGRAMS names, else from beside the interpreter; never as itself.
TEST_F(DosCmd, DosProgramsRunAsTheirNativeCounterparts) {
  WriteFile(root_ / "REC.EXE", kDosProgram);
  WriteFile(root_ / "GHOST.EXE", kDosProgram);
  WriteFile(root_ / "SELF.EXE", kDosProgram);
  // A "native" program that is a DOS one again is no counterpart.
  WriteFile(install_ / "progs/self", kDosProgram);
  fs::permissions(install_ / "progs/self", fs::perms::owner_all);
  struct Case {
    std::string env, line, message, ran;
    std::vector<std::string> recorded;
  };
  const Case cases[] = {
      {Programs(), "rec.exe -v pic.gif", "", install_ / "progs/rec",
       {"-v", "pic.gif", "#probe closed"}},
      {"", "REC /x", "", install_ / "bin/rec", {"/x", "#probe closed"}},
      {"DOSCMD_PROGRAMS=progs", "rec", "Cannot run DOS program REC.EXE\r\n", "", {}},
      {Programs(), "ghost.exe a", "Cannot run DOS program GHOST.EXE\r\n", "", {}},
      {Programs(), "self", "Cannot run DOS program SELF.EXE\r\n", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env + ": " + c.line);
    EXPECT_EQ(ConsoleText(CmdWith({c.env}, c.line).out), c.message);
    EXPECT_EQ(Ran(), c.ran);
    EXPECT_EQ(Recorded(), c.recorded);
  }
}

// Native code in the pack runs only when DOSCMD_ALLOW_NATIVE is exactly 1; then as itself.
TEST_F(DosCmd, NativeProgramsInThePackRunOnlyWhenAllowed) {
  CopyExecutable(PROG_RECORD_ARGS_EXE, root_ / "Tool");
  CopyExecutable(PROG_RECORD_ARGS_EXE, root_ / "path" / "NATIVE");
  CopyExecutable(PROG_RECORD_ARGS_EXE, root_ / "Pics" / "Helper.exe");
  const std::string bad = "Bad command or file name\r\n";
  struct Case {
    std::string allow, line, message, ran;
  };
  const Case cases[] = {
      {"", "tool", bad, ""},
      {"", "native", bad, ""},
      {"", "pics\\helper", bad, ""},
      {"DOSCMD_ALLOW_NATIVE=yes", "tool", bad, ""},
      {"DOSCMD_ALLOW_NATIVE=0", "tool", bad, ""},
      {"DOSCMD_ALLOW_NATIVE=1", "tool", "", "./Tool"},
      {"DOSCMD_ALLOW_NATIVE=1", "NATIVE.EXE", "", root_ / "path/NATIVE"},
      {"DOSCMD_ALLOW_NATIVE=1", "pics\\helper", "", "pics/Helper.exe"},
      // The switch lets the pack's native code run; it brings in no other.
      {"DOSCMD_ALLOW_NATIVE=1", "rec", bad, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allow + ": " + c.line);
    EXPECT_EQ(ConsoleText(CmdWith({Programs(), c.allow}, c.line).out), c.message);
    EXPECT_EQ(Ran(), c.ran);
  }
}

// No substitute for a program the pack lacks: not the interpreter's neighbours, not the
// programs folder.
TEST_F(DosCmd, UnknownCommandsAreBadCommands) {
  WriteFile(root_ / "readme.doc", "text");
  for (const std::string& env : {Programs(), std::string()}) {
    for (const char* line :
         {"nosuch", "nosuch.exe arg", "readme.doc", "pics", "nowhere\\prog", "rec", "local.exe"}) {
      SCOPED_TRACE(env + ": " + line);
      EXPECT_EQ(ConsoleText(CmdWith({env}, line).out), "Bad command or file name\r\n");
      EXPECT_EQ(Ran(), "");
    }
  }
}

TEST_F(DosCmd, WithoutSlashCItIsAUsageError) {
  const support::Result r = support::Run({.argv = {install_ / "bin/doscmd", "cd", "pics"},
                                          .cwd = root_.string(),
                                          .env = {"VGATERM=1"},
                                          .clean_env = true,
                                          .input = ""},
                                         10000);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "doscmd: no /C before cd\nusage: doscmd /C COMMAND [ARGUMENTS...]\n");
}

}  // namespace
