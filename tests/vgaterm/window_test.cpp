// vgaterm's window under an Xvfb of the test's own, keys pressed with xdotool and the screen read
// from Xvfb's frame buffer or its own shots: a failed program's text screen, where Print Screen
// saves and what it says, the window closed or destroyed, the exit code a signal gives, also
// while the window waits to be mapped, and galvero's options for the vgaterm it starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/vgaterm.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::ReadFile;
using support::ScratchDir;

constexpr int kScreenW = 1024, kScreenH = 768;

// The X server's screen as 0xRRGGBB, row by row.
std::vector<std::uint32_t> Screen(const support::Xvfb& xvfb) {
  const support::Image shot = xvfb.Grab();
  std::vector<std::uint32_t> out;
  if (shot.width != kScreenW || shot.height != kScreenH) return out;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) out.push_back(shot.Rgb(x, y));
  }
  return out;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.display().empty()) GTEST_FAIL() << "no Xvfb could be started";
  }

  // vgaterm in a window around `program`, in `cwd`, its standard error kept in err.txt.
  std::unique_ptr<support::Process> Start(const std::vector<std::string>& program,
                                          const std::string& cwd,
                                          std::vector<std::string> env = {},
                                          const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {VGATERM_EXE, "--output", "window"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), program.begin(), program.end());
    return StartCommand(argv, cwd, std::move(env));
  }

  // `argv` (vgaterm, or a program that starts it) on the test's display.
  std::unique_ptr<support::Process> StartCommand(const std::vector<std::string>& argv,
                                                 const std::string& cwd,
                                                 std::vector<std::string> env = {}) {
    return std::make_unique<support::Process>(
        xvfb_.OnDisplay({.argv = argv,
                         .cwd = cwd,
                         .env = env,
                         .unset = {"XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "VGATERM"},
                         .err_file = Err()}));
  }

  // Presses `key` in the window once it is mapped.
  bool Press(const std::string& key) {
    std::string error;
    if (xvfb_.FocusAndPress(XDOTOOL_EXE, key, error)) return true;
    ADD_FAILURE() << error;
    return false;
  }

  std::string Err() const { return dir_ / "err.txt"; }
  bool ErrHas(const std::string& text) const {
    return ReadFile(Err()).find(text) != std::string::npos;
  }

  support::Xvfb xvfb_{kScreenW, kScreenH};  // an X server of the test's own
  ScratchDir dir_{"window"};
};

// galvero outside a pack ends with a runtime error while its opening picture's mode is set: the
// window shows the text screen, where the error line is, under the note, and standard error has
// the same lines after the file the platform named. Any key closes it with the program's code.
TEST_F(Window, AFailedProgramsTextScreenIsShownAndCopiedToStderr) {
  dir_.MakeDir("not-a-pack");
  auto vgaterm = Start({GALVERO_EXE}, dir_ / "not-a-pack");
  ASSERT_TRUE(support::WaitUntil([&] { return ErrHas("Runtime error 003 at "); }, 20000))
      << ReadFile(Err());
  EXPECT_EQ(ReadFile(Err()).rfind("vgaterm: the program ended with exit code 3\n"
                                  "vgaterm: the file the program failed on: menufile\\vorn1.vrn\n"
                                  "Runtime error 003 at ", 0), 0u)
      << ReadFile(Err());
  // The error line's light grey in the upper half, above the note along the bottom (a picture
  // mode's screen would be black there).
  auto text_shown = [&] {
    const std::vector<std::uint32_t> screen = Screen(xvfb_);
    int lit = 0;
    for (std::size_t i = 0; i < screen.size() / 2; ++i) lit += screen[i] == 0xAAAAAA;
    return lit > 100;
  };
  EXPECT_TRUE(support::WaitUntil(text_shown, 10000)) << "no text in the window";
  ASSERT_TRUE(Press("space"));
  EXPECT_EQ(vgaterm->Wait(10000).exit_code, 3);
}

// Text on the bottom row moves up a row for the note: the screen the window keeps (its Print
// Screen shot as it is) is headless vgaterm's of the same lines a row higher.
TEST_F(Window, TextOnTheBottomRowMovesUpForTheNote) {
  auto lines = [](int first) {
    return "i=" + std::to_string(first) +
           "; while [ $i -le 25 ]; do printf \"line $i\"; [ $i -lt 25 ] && printf '\\r\\n'; "
           "i=$((i + 1)); done";
  };
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {"/bin/sh", "-c", lines(2)};
  h.shot = dir_ / "want.png";
  h.run.cwd = dir_.path();
  ASSERT_EQ(support::RunHeadless(h).exit_code, 0);

  auto vgaterm = Start({"/bin/sh", "-c", lines(1) + "; exit 4"}, dir_.path(),
                       {"XDG_PICTURES_DIR=" + (dir_ / "shots")});
  ASSERT_TRUE(support::WaitUntil([&] { return ErrHas("line 25\n"); }, 20000)) << ReadFile(Err());
  ASSERT_TRUE(Press("Print"));
  ASSERT_TRUE(support::WaitUntil([&] { return ErrHas("-shown.png\n"); }, 20000)) << ReadFile(Err());
  const std::string err = ReadFile(Err());
  const std::size_t end = err.find("-native.png\n"), start = err.rfind("saved ", end) + 6;
  support::Image got, want;
  ASSERT_TRUE(support::ReadPng(err.substr(start, end + 11 - start), got)) << err;
  ASSERT_TRUE(support::ReadPng(dir_ / "want.png", want));
  EXPECT_EQ(got.width, 720);
  EXPECT_TRUE(got.rgb == want.rgb) << "the window's screen is not the lines a row higher";
  ASSERT_TRUE(Press("space"));
  EXPECT_EQ(vgaterm->Wait(10000).exit_code, 4);
}

// Ctrl+2 is 0 and scan code 3, two keys: vorn turns two pages, and goes on. Ctrl+Break ends it
// by the Ctrl-Break rule, exit code 255, and the window closes at once.
TEST_F(Window, CtrlTwoTurnsTwoPagesAndCtrlBreakEndsVorn) {
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {VORN_EXE};
  h.script = "quiet 0.5\nkey x x\nquiet 0.5\nshot " + (dir_ / "page3.png") + "\nkey x x x x\n";
  h.run.cwd = dir_.path();
  ASSERT_EQ(support::RunHeadless(h).exit_code, 0);
  support::Image want;
  ASSERT_TRUE(support::ReadPng(dir_ / "page3.png", want));

  auto vgaterm = Start({VORN_EXE}, dir_.path(), {"XDG_PICTURES_DIR=" + (dir_ / "shots")});
  ASSERT_TRUE(Press("ctrl+2"));
  // Print Screen until the shot as it is shows the third page.
  auto shows_page3 = [&] {
    const std::size_t before = support::Lines(ReadFile(Err())).size();
    if (!Press("Print")) return false;
    if (!support::WaitUntil([&] { return support::Lines(ReadFile(Err())).size() >= before + 2; },
                            10000)) {
      return false;
    }
    const std::string err = ReadFile(Err());
    const std::size_t end = err.rfind("-native.png\n"), start = err.rfind("saved ", end) + 6;
    support::Image got;
    return support::ReadPng(err.substr(start, end + 11 - start), got) && got.rgb == want.rgb;
  };
  ASSERT_TRUE(support::WaitUntil(shows_page3, 20000)) << ReadFile(Err());
  ASSERT_TRUE(Press("ctrl+Pause"));
  // The user's own doing: the window closes with no failure note and nothing more said.
  EXPECT_EQ(vgaterm->Wait(20000).exit_code, 255);
  EXPECT_FALSE(ErrHas("exit code")) << ReadFile(Err());
  EXPECT_FALSE(ErrHas("VORN")) << ReadFile(Err());
}

// Print Screen saves both shots into the pictures folder's vgaterm folder, made on the way, and
// names them on standard error; nothing goes into the program's folder. SIGTERM then ends
// vgaterm with 128 + 15.
TEST_F(Window, PrintScreenSavesIntoThePicturesFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::string user_dirs;  // ~/.config/user-dirs.dirs, if any
    std::string folder;     // where the shots go, relative to the scratch folder
  };
  const std::string home = dir_ / "home";
  const Case cases[] = {
      {"XDG_PICTURES_DIR", {"HOME=" + home, "XDG_PICTURES_DIR=" + (dir_ / "shots")}, "",
       "shots/vgaterm"},
      {"user-dirs.dirs",
       {"HOME=" + home},
       "# This file is written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Bilder und Fotos\"\n",
       "home/Bilder und Fotos/vgaterm"},
      {"neither", {"HOME=" + home}, "", "home/Pictures/vgaterm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::RemoveAll(home);
    dir_.MakeDir("home");
    if (!c.user_dirs.empty()) dir_.Write("home/.config/user-dirs.dirs", c.user_dirs);
    dir_.MakeDir("pack");
    auto vgaterm = Start({"/bin/sh", "-c", "printf 'a pack program'; sleep 60"}, dir_ / "pack",
                         c.env);
    ASSERT_TRUE(Press("Print"));
    ASSERT_TRUE(support::WaitUntil([&] { return ErrHas("-shown.png\n"); }, 20000))
        << ReadFile(Err());
    const std::string folder = dir_ / c.folder;
    std::vector<std::string> saved;
    for (const std::string& line : support::Lines(ReadFile(Err()))) {
      const std::string prefix = "vgaterm: saved " + folder + "/vgaterm-";
      EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
      saved.push_back(line.substr(std::string("vgaterm: saved ").size()));
    }
    ASSERT_EQ(saved.size(), 2u) << ReadFile(Err());
    for (const std::string& file : saved) EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_TRUE(fs::is_empty(dir_ / "pack")) << "a shot in the program's folder";
    vgaterm->Signal(SIGTERM);
    EXPECT_EQ(vgaterm->Wait(10000).exit_code, 128 + SIGTERM);
    support::RemoveAll(dir_ / "pack");
    support::RemoveAll(dir_ / "shots");
  }
}

// The pid a program wrote into `file`, or 0.
pid_t PidIn(const std::string& file) {
  const std::string text = ReadFile(file);
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

bool Gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// A program that writes its pid into ./pid, shows a line and waits; `ignore_hup` makes it one
// that SIGHUP does not end.
std::vector<std::string> Waiting(bool ignore_hup) {
  return {"/bin/sh", "-c",
          std::string(ignore_hup ? "trap '' HUP; " : "") +
              "echo $$ > pid; printf 'waiting'; while :; do sleep 1; done"};
}

// The window closed as a window manager's close button does, or destroyed by another client
// (xdotool windowclose): the program is ended and vgaterm exits 0 when it went as asked, with
// nothing on standard error (Xlib's BadWindow would end it with 1 and its report); a program
// that has to be killed gives its own code. vgaterm's connection to the display killed
// (xdotool windowkill) ends the program too, and vgaterm with a line that says why.
TEST_F(Window, ClosingOrDestroyingTheWindowEndsTheProgram) {
  struct Case {
    const char* what;
    const char* xdotool;  // the command that does it, or null for a close button's message
    bool ignore_hup;
    int exit_code;
    std::string err = "";
  };
  const Case cases[] = {
      {"closed", nullptr, false, 0},
      {"destroyed", "windowclose", false, 0},
      {"destroyed, the program ignoring SIGHUP", "windowclose", true, 128 + SIGKILL},
      {"its connection killed", "windowkill", false, 1,
       "vgaterm: the connection to the display is lost; ending the program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::RemoveAll(dir_ / "pid");
    support::RemoveAll(Err());
    auto vgaterm = Start(Waiting(c.ignore_hup), dir_.path());
    support::ScreenRect where;
    ASSERT_TRUE(support::WaitUntil([&] { return xvfb_.TopWindow(where) && PidIn(dir_ / "pid"); },
                                   20000));
    const pid_t program = PidIn(dir_ / "pid");
    if (c.xdotool) {
      const support::Result r =
          support::Run({.argv = {XDOTOOL_EXE, "search", "--sync", "--name", "^vgaterm: ",
                                 c.xdotool},
                        .env = {"DISPLAY=" + xvfb_.display()}});
      ASSERT_EQ(r.exit_code, 0) << r.err;
    } else {
      ASSERT_TRUE(xvfb_.AskToClose());
    }
    EXPECT_EQ(vgaterm->Wait(10000).exit_code, c.exit_code);
    EXPECT_EQ(ReadFile(Err()), c.err);
    EXPECT_TRUE(Gone(program)) << "the program still runs";
  }
}

// A window manager that takes the window's map and never does it (as one does while it exits):
// SDL waits for the map outside vgaterm's loop, and SIGTERM still ends vgaterm at once, the
// program with it, and the recording it had begun is removed rather than left half written.
TEST_F(Window, SigtermEndsItWhileTheWindowWaitsToBeMapped) {
  ASSERT_TRUE(xvfb_.RedirectMaps());
  auto vgaterm = Start(Waiting(false), dir_.path(), {}, {"--record", "session.mkv"});
  ASSERT_TRUE(xvfb_.MapRequested(20000)) << ReadFile(Err());
  ASSERT_TRUE(support::WaitUntil([&] { return PidIn(dir_ / "pid") != 0; }, 10000));
  const pid_t program = PidIn(dir_ / "pid");
  vgaterm->Signal(SIGTERM);
  EXPECT_EQ(vgaterm->Wait(10000).exit_code, 128 + SIGTERM);
  EXPECT_EQ(ReadFile(Err()), "vgaterm: stopped by signal 15; ending the program\n");
  EXPECT_TRUE(Gone(program)) << "the program still runs";
  EXPECT_FALSE(fs::exists(dir_ / "session.mkv")) << "a recording left half written";
}

// The rows of `window` on the screen that the note over the bottom row takes, and how many of
// their pixels are its light grey.
int NoteGrey(const support::Xvfb& xvfb, const support::ScreenRect& window) {
  const int row = window.h / 25;
  const support::Image bottom =
      xvfb.Grab({window.x, window.y + window.h - row, window.w, row});
  int grey = 0;
  for (int y = 0; y < bottom.height; ++y) {
    for (int x = 0; x < bottom.width; ++x) grey += bottom.Rgb(x, y) == 0xAAAAAA;
  }
  return grey;
}

// Print Screen, and Ctrl+1 for desktops that keep Print Screen for themselves: both shots each
// time, named on standard error, and a note over the bottom row for two seconds that is gone
// after them. The program gets neither key.
TEST_F(Window, PrintScreenAndCtrlOneSayWhereTheShotsWent) {
  // The program's keys, as it reads them, go into keys.txt.
  auto vgaterm = Start({"/bin/sh", "-c", "printf 'a pack program'; cat > keys.txt"},
                       dir_.path(), {"XDG_PICTURES_DIR=" + (dir_ / "shots")});
  support::ScreenRect window;
  ASSERT_TRUE(support::WaitUntil([&] { return xvfb_.TopWindow(window); }, 20000));
  int saved = 0;
  for (const char* key : {"Print", "ctrl+1"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(Press(key));
    saved += 2;
    ASSERT_TRUE(support::WaitUntil(
        [&] { return static_cast<int>(support::Lines(ReadFile(Err())).size()) == saved; },
        10000))
        << ReadFile(Err());
    EXPECT_TRUE(support::WaitUntil([&] { return NoteGrey(xvfb_, window) > window.w; }, 1500))
        << "no note over the bottom row";
    EXPECT_TRUE(support::WaitUntil([&] { return NoteGrey(xvfb_, window) == 0; }, 5000))
        << "the note stays";
  }
  for (const std::string& line : support::Lines(ReadFile(Err()))) {
    EXPECT_EQ(line.rfind("vgaterm: saved " + (dir_ / "shots/vgaterm/vgaterm-"), 0), 0u) << line;
  }
  vgaterm->Signal(SIGTERM);
  EXPECT_EQ(vgaterm->Wait(10000).exit_code, 128 + SIGTERM);
  EXPECT_EQ(ReadFile(dir_ / "keys.txt"), "");
}

// galvero started as a user starts it, outside vgaterm, hands its window options to the
// vgaterm it starts around itself: --zoom 1 is a 320x240 window, the window's class galvero's.
// Outside a pack it then fails as galvero does in one.
TEST_F(Window, GalveroHandsItsWindowOptionsToVgaterm) {
  dir_.MakeDir("not-a-pack");
  auto galvero = StartCommand({GALVERO_EXE, "--zoom", "1", "--mute"}, dir_ / "not-a-pack");
  support::ScreenRect window;
  ASSERT_TRUE(support::WaitUntil([&] { return xvfb_.TopWindow(window); }, 20000))
      << ReadFile(Err());
  EXPECT_EQ(window.w, 320);
  EXPECT_EQ(window.h, 240);
  const support::Result cls =
      support::Run({.argv = {XDOTOOL_EXE, "search", "--class", "^galvero$"},
                    .env = {"DISPLAY=" + xvfb_.display()}});
  EXPECT_EQ(cls.exit_code, 0) << "no window of class galvero";
  ASSERT_TRUE(support::WaitUntil([&] { return ErrHas("Runtime error 003 at "); }, 20000))
      << ReadFile(Err());
  ASSERT_TRUE(Press("space"));
  EXPECT_EQ(galvero->Wait(10000).exit_code, 3);
}

}  // namespace
