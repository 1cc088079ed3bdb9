// Recording from vgaterm's window under an Xvfb of the test's own: Scroll Lock starts and stops
// a recording, a red dot shows in the window while one runs (and never in the recording), and
// --record's recording is stopped by it too, or finished by SIGTERM. Keys are pressed with
// xdotool, the screen read from Xvfb's frame buffer.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/media.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using support::ReadFile;
using support::ScratchDir;

constexpr int kScreenW = 1024, kScreenH = 768;

// How many of the X server's screen's pixels are the recording mark's red.
int RedPixels(const support::Xvfb& xvfb) {
  const support::Image shot = xvfb.Grab();
  if (shot.width != kScreenW || shot.height != kScreenH) return -1;
  int red = 0;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      const std::uint8_t* p = shot.At(x, y);
      red += p[0] > 150 && p[1] < 80 && p[2] < 80;
    }
  }
  return red;
}

class RecordWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.display().empty()) GTEST_FAIL() << "no Xvfb could be started";
  }

  std::unique_ptr<support::Process> Start(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {VGATERM_EXE, "--output", "window"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(),
                {"--", "/bin/sh", "-c", "printf 'a program in grey on black'; sleep 60"});
    return std::make_unique<support::Process>(xvfb_.OnDisplay(
        {.argv = argv,
         .cwd = dir_.path(),
         .env = {"HOME=" + (dir_ / "home"), "XDG_PICTURES_DIR=" + (dir_ / "pictures")},
         .unset = {"XDG_CONFIG_HOME"},
         .err_file = dir_ / "err.txt"}));
  }

  // Presses `key` in the window once it is mapped.
  bool Press(const std::string& key) {
    std::string error;
    if (xvfb_.FocusAndPress(XDOTOOL_EXE, key, error)) return true;
    ADD_FAILURE() << error;
    return false;
  }

  std::string Err() const { return ReadFile(dir_ / "err.txt"); }
  bool MarkShown() const { return RedPixels(xvfb_) > 50; }

  support::Xvfb xvfb_{kScreenW, kScreenH};  // an X server of the test's own
  ScratchDir dir_{"record-window"};
};

// The file of the one "vgaterm: recorded FILE: N frames (...)" line of `err`, or empty.
std::string RecordedFile(const std::string& err, long long& frames) {
  std::string file;
  return recordtest::RecordedLine(err, file, frames) ? file : std::string();
}

TEST_F(RecordWindow, ScrollLockStartsAndStopsARecordingMarkedInTheWindowOnly) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* suffix;  // of the file recorded
  };
  const Case cases[] = {
      {"Scroll Lock on, then off", {}, ".mp4"},
      {"--record, then Scroll Lock off", {"--record", "session.mkv"}, ".mkv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto vgaterm = Start(c.options);
    if (c.options.empty()) {
      // The window up without a mark, then the key.
      ASSERT_TRUE(Press("space"));
      ASSERT_TRUE(support::WaitUntil([&] { return RedPixels(xvfb_) == 0; }, 20000)) << Err();
      ASSERT_TRUE(Press("Scroll_Lock"));
    }
    ASSERT_TRUE(support::WaitUntil([&] { return MarkShown(); }, 20000)) << "no mark; " << Err();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Press("Scroll_Lock"));
    ASSERT_TRUE(support::WaitUntil([&] { return Err().find("\n") != std::string::npos; }, 20000))
        << Err();
    EXPECT_TRUE(support::WaitUntil([&] { return RedPixels(xvfb_) == 0; }, 20000))
        << "the mark stayed";

    long long frames = 0;
    const std::string file = RecordedFile(Err(), frames);
    ASSERT_FALSE(file.empty()) << Err();
    EXPECT_TRUE(file.ends_with(c.suffix)) << file;
    EXPECT_GE(frames, 35) << "half a second at least";
    recordtest::Media m;
    std::string error;
    const std::string path = file[0] == '/' ? file : dir_ / file;
    ASSERT_TRUE(recordtest::ProbeRecording(path, m, error)) << error;
    EXPECT_EQ(m.Find("video")->packets, frames);
    // Grey text on black, and nothing red: the mark is the window's, not the recording's.
    long long red = 0;
    ASSERT_TRUE(recordtest::DecodeVideo(
        path,
        [&](long long, int, int, const std::vector<std::uint32_t>& rgb) {
          for (std::uint32_t p : rgb)
            red += (p >> 16 & 255) > 150 && (p >> 8 & 255) < 80 && (p & 255) < 80;
        },
        error))
        << error;
    EXPECT_EQ(red, 0);

    vgaterm->Signal(SIGTERM);
    vgaterm->Wait(10000);
    support::RemoveAll(dir_ / "err.txt");
    support::RemoveAll(path);
  }
}

// SIGTERM while the window records: the recording is finished, named on standard error after
// what vgaterm says of the signal, and plays back whole.
TEST_F(RecordWindow, SigtermFinishesTheRecording) {
  auto vgaterm = Start({"--record", "session.mkv"});
  ASSERT_TRUE(support::WaitUntil([&] { return MarkShown(); }, 20000)) << "no mark; " << Err();
  std::this_thread::sleep_for(500ms);
  vgaterm->Signal(SIGTERM);
  EXPECT_EQ(vgaterm->Wait(20000).exit_code, 128 + SIGTERM);
  const std::string said = "vgaterm: stopped by signal 15; ending the program\n";
  ASSERT_EQ(Err().rfind(said, 0), 0u) << Err();
  long long frames = 0;
  ASSERT_EQ(RecordedFile(Err().substr(said.size()), frames), "session.mkv") << Err();
  EXPECT_GE(frames, 35) << "half a second at least";
  recordtest::Media m;
  std::string error;
  ASSERT_TRUE(recordtest::Probe(dir_ / "session.mkv", m, error)) << error;
  ASSERT_TRUE(m.Find("video")) << recordtest::Describe(m);
  EXPECT_EQ(m.Find("video")->packets, frames);
}

}  // namespace
