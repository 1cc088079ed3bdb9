// vgaterm as a process, headless, around small shell programs: exit codes, timeouts, the copy
// of a failed program's screen, the clear channel both ways, the child's environment.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/vgaterm.h"

namespace {

using support::ScratchDir;

const std::string kVgaterm = VGATERM_EXE;

support::HeadlessResult RunShell(const ScratchDir& dir, const std::string& script_text,
                                 const std::string& shell, std::vector<std::string> options = {},
                                 const std::vector<std::string>& env = {}) {
  support::Headless h;
  h.vgaterm = kVgaterm;
  h.program = {"/bin/sh", "-c", shell};
  h.script = script_text;
  h.options = std::move(options);
  h.run.cwd = dir.path();
  h.run.env = env;
  h.run.unset = {"COMSPEC"};
  return support::RunHeadless(h);
}

// 25 lines of 80 blanks, with `lines` from the top.
std::string Screen(const std::vector<std::string>& lines) {
  std::string out;
  for (int r = 0; r < 25; ++r) {
    std::string line = r < static_cast<int>(lines.size()) ? lines[r] : "";
    int chars = 0;
    for (unsigned char c : line) chars += (c & 0xC0) != 0x80;
    out += line + std::string(80 - chars, ' ') + "\n";
  }
  return out;
}

TEST(Vgaterm, PassesTheProgramsExitCodeOn) {
  struct Case {
    const char* shell;
    int code;
  };
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"exit 255", 255},
                        Case{"kill -TERM $$", 128 + 15}, Case{"kill -KILL $$", 128 + 9}}) {
    ScratchDir dir;
    EXPECT_EQ(RunShell(dir, "", c.shell).exit_code, c.code) << c.shell;
  }
}

TEST(Vgaterm, ProgramThatCannotRunIsReported) {
  ScratchDir dir;
  support::Headless h;
  h.vgaterm = kVgaterm;
  h.program = {"./no-such-program"};
  h.timeout_s = 0;
  h.run.cwd = dir.path();
  const auto r = support::RunHeadless(h);
  EXPECT_EQ(r.exit_code, 127);
  EXPECT_NE(r.err.find("cannot run ./no-such-program"), std::string::npos) << r.err;
}

TEST(Vgaterm, WaitsThatRunOutEndWith124) {
  struct Case {
    const char* script;
    std::vector<std::string> options;
    const char* message;
  };
  const Case cases[] = {
      {"", {"--timeout", "0.2"}, "the program did not end within 0.2 s"},
      {"wait 0\nmode 19 0.2\n", {}, "script line 2: mode 19 was not reached within 0.2 s"},
      {"quiet 1 0.3\n", {}, "script line 1: the screen did not stay still for 1 s within 0.3 s"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // The program keeps the screen busy and never ends by itself.
    const auto r = RunShell(dir, c.script, "while :; do printf x; sleep 0.05; done", c.options);
    EXPECT_EQ(r.exit_code, 124) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(Vgaterm, ModeWaitEndsWhenTheProgramEndsWithoutIt) {
  ScratchDir dir;
  const auto r = RunShell(dir, "mode 19 30\n", "exit 0");
  EXPECT_EQ(r.exit_code, 124);
  EXPECT_NE(r.err.find("script line 1: mode 19 was not reached before the program ended"),
            std::string::npos)
      << r.err;
}

TEST(Vgaterm, FailedProgramsScreenGoesToStderr) {
  ScratchDir dir;
  // In picture mode too, which hides the text written after it.
  for (const char* mode : {"", "\\033[=19h"}) {
    const auto failed = RunShell(
        dir, "", std::string("printf '") + mode + "\\033[2J\\033[3;5Hfirst \\201ber  \\033[10;1H\\033[1;31mRuntime error 002 at 0000:0042.'; exit 2");
    EXPECT_EQ(failed.exit_code, 2);
    EXPECT_EQ(failed.err, "    first \xC3\xBC" "ber\nRuntime error 002 at 0000:0042.\n") << mode;
  }

  const auto fine = RunShell(dir, "", "printf 'all well'; exit 0");
  EXPECT_EQ(fine.exit_code, 0);
  EXPECT_EQ(fine.err, "");
}

// The name a program hands over for its runtime error (N, with the session's key) comes from
// the pack: the report shows its controls in caret notation before the screen's lines, and the
// screen shows nothing of it.
TEST(Vgaterm, TheFailedFilesNameIsReportedWithItsControlsVisible) {
  ScratchDir dir;
  const auto failed = RunShell(dir, "",
                               "printf '\\033_%sN13:a\\033]0;x\\007\\233b.vrn' \"$VGATERM_KEY\"; "
                               "printf 'Runtime error 002 at 0000:0042.'; exit 2",
                               {"--text", "screen.txt"});
  EXPECT_EQ(failed.exit_code, 2);
  EXPECT_EQ(failed.err,
            "vgaterm: the file the program failed on: a^[]0;x^G\u00a2b.vrn\n"
            "Runtime error 002 at 0000:0042.\n");
  EXPECT_EQ(dir.Read("screen.txt"), Screen({"Runtime error 002 at 0000:0042."}));
}

// A line a program hands over for vgaterm's standard error (E) goes there as it comes, its
// controls in caret notation, whatever the program's end; nothing of it is on the screen.
TEST(Vgaterm, ProgramsLinesGoToStderrWithTheirControlsVisible) {
  ScratchDir dir;
  const auto r = RunShell(dir, "",
                          "printf '\\033_%sE14:dmp: \\033[2J\\233.mod' \"$VGATERM_KEY\"; "
                          "printf 'shown'",
                          {"--text", "screen.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "dmp: ^[[2J\u00a2.mod\n");
  EXPECT_EQ(dir.Read("screen.txt"), Screen({"shown"}));
}

TEST(Vgaterm, ScriptErrorsStopBeforeTheProgramStarts) {
  ScratchDir dir;
  const auto r = RunShell(dir, "wait 0.1\nkey esc pagedown\n", "touch started");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("run.script: line 2: unknown key name \"pagedown\""), std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "started"));
}

TEST(Vgaterm, KeysReachTheProgramUnchanged) {
  ScratchDir dir;
  // No echo, no CR/LF translation, the 0 of scan codes kept, no special byte: Ctrl+2's 3,
  // Ctrl+Z, Ctrl+\ and Ctrl+S reach the program. Ctrl-Break and Ctrl+C become the signal, not a
  // byte, and what was typed before them stays.
  const auto r = RunShell(
      dir,
      "mode 19 5\nkey alt-x f1 esc enter ctrl-z ctrl-2 ctrl-\\ ctrl-s\nkey ctrl-break\n"
      "type \xC3\xA9!\nkey ctrl-c\n",
      // Picture mode says the program is ready (console text still goes to text memory).
      "trap '' INT; printf '\\033[=19h'; head -c 13 | od -An -tx1 | tr -s ' '; exit 0",
      {"--text", "screen.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.Read("screen.txt"), Screen({" 00 2d 00 3b 1b 0d 1a 00 03 1c 13 82 21"}));
}

TEST(Vgaterm, CtrlBreakInterruptsTheProgram) {
  ScratchDir dir;
  // Picture mode says the trap is set.
  const auto r = RunShell(dir, "mode 19 5\nkey ctrl-break\n",
                          "trap 'exit 7' INT; printf '\\033[=19h'; while :; do sleep 0.02; done");
  EXPECT_EQ(r.exit_code, 7) << r.err;
}

// A program that asks for the cursor without end and never reads: Ctrl-Break does not wait
// behind the answers that fill the pty and the backlog.
TEST(Vgaterm, CtrlBreakGoesAheadOfAnswersWaiting) {
  ScratchDir dir;
  const auto r = RunShell(dir, "mode 19 20\nkey x ctrl-break\n",
                          "trap 'exit 7' INT; yes \"$(printf '\\033[6n')\" | head -c 1000000; "
                          "printf '\\033[=19h'; while :; do sleep 0.02; done");
  EXPECT_EQ(r.exit_code, 7) << r.err;
}

TEST(Vgaterm, AnswersCursorReportsOnTheInput) {
  ScratchDir dir;
  const auto r = RunShell(dir, "", "printf 'ab\\033[6n'; head -c 6 | od -An -c | tr -s ' '",
                          {"--text", "screen.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.Read("screen.txt").substr(0, 80), "ab 033 [ 1 ; 3 R" + std::string(64, ' '));
}

TEST(Vgaterm, SetsVgatermAndComspecOnlyWhenUnset) {
  const std::string bindir = std::filesystem::path(kVgaterm).parent_path().string();
  struct Case {
    std::vector<std::string> env;
    std::string shown;
  };
  const Case cases[] = {
      {{}, "1|" + bindir + "/doscmd"},
      {{"COMSPEC=/opt/my/cmd"}, "1|/opt/my/cmd"},
      {{"VGATERM=0"}, "1|" + bindir + "/doscmd"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const auto r = RunShell(dir, "", "printf '%s|%s' \"$VGATERM\" \"$COMSPEC\"",
                            {"--text", "screen.txt"}, c.env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dir.Read("screen.txt").substr(0, c.shown.size()), c.shown);
  }
}

// Each session makes its own key for the graphics commands and gives it to the program,
// whatever key the caller's environment names.
TEST(Vgaterm, GivesEachSessionAKeyOfItsOwn) {
  std::vector<std::string> keys;
  for (const char* preset : {"", "VGATERM_KEY=0000000000000000", ""}) {
    ScratchDir dir;
    std::vector<std::string> env;
    if (*preset) env.push_back(preset);
    const auto r = RunShell(dir, "", "printf '%s|' \"$VGATERM_KEY\"", {"--text", "screen.txt"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string shown = dir.Read("screen.txt");
    const std::string key = shown.substr(0, shown.find('|'));
    EXPECT_EQ(key.size(), 16u) << shown;
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    EXPECT_NE(key, "0000000000000000");
    for (const std::string& earlier : keys) EXPECT_NE(key, earlier);
    keys.push_back(key);
  }
}

TEST(Vgaterm, ScriptSavesTextWhereVgatermWasStarted) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "out");
  // One write: the mode set and the text behind it are read together.
  const auto r = RunShell(dir, "mode 19 5\ntext out/one.txt\nkey x\n",
                          "cd /; printf '\\033[=19hline one\\r\\n\\311\\315\\273'; head -c 1 >/dev/null");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.Read("out/one.txt"), Screen({"line one", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"}));
}

// Every signal whose default action ends a process, but for a fault's: vgaterm ends the
// program and then itself, rather than leave it behind, with 128 + the signal as a shell
// reports it.
TEST(Vgaterm, SignalsEndTheProgramAndVgaterm) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    ScratchDir dir;
    // The program signals vgaterm (its parent) and waits: it must be ended, not left behind.
    const std::string shell =
        "echo $$ > pid; kill -" + std::to_string(sig) + " $PPID; sleep 10";
    const auto r = RunShell(dir, "", shell);
    EXPECT_EQ(r.exit_code, 128 + sig) << sig << ": " << r.err;
    const std::string pid = dir.Read("pid");
    ASSERT_FALSE(pid.empty()) << sig;
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid.substr(0, pid.find('\n')))) << sig;
  }
}

}  // namespace

namespace {

TEST(Vgaterm, FilesThatCannotBeSavedEndTheRun) {
  struct Case {
    const char* script;
    const char* message;
  };
  for (const Case& c : {Case{"shot /nonexistent/dir/a.png\n", "script line 1: cannot save the shot"},
                        Case{"wait 0\ntext /nonexistent/dir/a.txt\n",
                             "script line 2: cannot save the text"}}) {
    ScratchDir dir;
    const auto r = RunShell(dir, c.script, "sleep 10");
    EXPECT_EQ(r.exit_code, 1) << c.script;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
