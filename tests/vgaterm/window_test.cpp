// vgaterm's window under an Xvfb of the test's own, keys pressed with xdotool and the screen read
// from Xvfb's frame buffer or its own shots: a failed program's text screen, where Print Screen
// saves, and the exit code a signal gives.
#include <gtest/gtest.h>
#include <signal.h>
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
#include "tests/support/xvfb.h"
#include "tests/support/vgaterm.h"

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
                                          std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {VGATERM_EXE, "--output", "window", "--"};
    argv.insert(argv.end(), program.begin(), program.end());
    env.push_back("DISPLAY=" + xvfb_.display());
    // As on a desktop whose session bus answers at once: libdbus would start dbus-launch.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
    return std::make_unique<support::Process>(support::Command{
        .argv = argv,
        .cwd = cwd,
        .env = env,
        .unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"},
        .err_file = Err()});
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
// by the Ctrl-Break rule: ^C under the page, exit code 255.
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
  ASSERT_TRUE(support::WaitUntil(
      [&] { return ErrHas("vgaterm: the program ended with exit code 255\n"); }, 20000))
      << ReadFile(Err());
  EXPECT_TRUE(ErrHas("Bulletin Board Systems:")) << ReadFile(Err());
  EXPECT_TRUE(ErrHas("VORN a KEY for MORE\n^C\n")) << ReadFile(Err());
  ASSERT_TRUE(Press("space"));
  EXPECT_EQ(vgaterm->Wait(10000).exit_code, 255);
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

}  // namespace
