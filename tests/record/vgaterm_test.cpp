// vgaterm --record as a user runs it: galvero in a copy of the demo pack, headless and paced,
// read back through libavformat; the files it cannot write; the file when vgaterm is stopped;
// the terminal output's line; the command lines it refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "pc/adapter/scale.h"
#include "tests/support/media.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/vgaterm.h"

namespace {

namespace fs = std::filesystem;
using support::ScratchDir;

constexpr int kW = 960, kH = 720;

// The recording's picture of a native shot, as 0xRRGGBB: the shot as the window shows it by
// default (sharp), at 4:3 in the recording's size.
std::vector<std::uint32_t> Shown(const support::Image& shot) {
  std::vector<std::uint32_t> src(std::size_t(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) src[std::size_t(y) * shot.width + x] = shot.Rgb(x, y);
  const vgaterm::Fit fit =
      vgaterm::FitFrame(shot.width, shot.height, kW, kH, vgaterm::ScaleMode::kSharp);
  vgaterm::Scaler scaler;
  scaler.Prepare(shot.width, shot.height, fit, vgaterm::ScaleMode::kSharp);
  std::vector<std::uint32_t> out(std::size_t{kW} * kH, 0);
  scaler.Draw(src.data(), shot.width, out.data(), kW, fit.rect);
  for (std::uint32_t& p : out) p &= 0xFFFFFF;
  return out;
}

// The frames of "vgaterm: recorded FILE: N frames (...)", or -1 when that is not the whole of
// `err` (recordtest::RecordedLine).
long long RecordedFrames(const std::string& err, const std::string& file) {
  std::string recorded;
  long long frames = 0;
  return recordtest::RecordedLine(err, recorded, frames) && recorded == file ? frames : -1;
}

// galvero past its opening to the main menu, which stays still for two seconds around a shot
// of it, then out through 5 and Esc: every refresh of the paced session is a frame, the menu's
// frames are the shot scaled, and the sound track (nothing plays) is silence as long as the
// picture.
TEST(RecordGalvero, EveryRefreshOfThePacedSessionWithTheShotAmongThem) {
  struct Case {
    const char* file;
    const char* video;
    const char* audio;
    bool exact;  // lossless: the menu's frames are the shot, pixel for pixel
  };
  for (const Case& c :
       {Case{"session.mkv", "ffv1", "flac", true}, Case{"session.mp4", "h264", "aac", false}}) {
    SCOPED_TRACE(c.file);
    ScratchDir scratch("record");
    fs::copy(DEMO_PACK_DIR, scratch / "pack", fs::copy_options::recursive);
    const std::string file = scratch / c.file;
    support::Headless h;
    h.vgaterm = VGATERM_EXE;
    h.program = {GALVERO_EXE};
    h.script =
        "mode 19 30\nkey esc\nquiet 1 30\nshot " + (scratch / "menu.png") + "\nwait 1\nkey 5 esc\n";
    h.script_file = scratch / "script";
    h.options = {"--pace", "--record", file};
    h.timeout_s = 30;
    h.run.cwd = scratch / "pack";
    const auto start = std::chrono::steady_clock::now();
    const support::HeadlessResult r = support::RunHeadless(h);
    const double wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // One line, the only one, with the refreshes recorded: at least the two still seconds, at
    // most the whole run's.
    const long long frames = RecordedFrames(r.err, file);
    ASSERT_GT(frames, 0) << r.err;
    EXPECT_GE(frames, 2 * 70);
    EXPECT_LE(frames, wall_s * 70 + 1);

    recordtest::Media m;
    std::string error;
    ASSERT_TRUE(recordtest::ProbeRecording(file, m, error)) << error;
    const recordtest::Stream *v = m.Find("video"), *a = m.Find("audio");
    EXPECT_EQ(v->codec, c.video);
    EXPECT_EQ(v->width, kW);
    EXPECT_EQ(v->height, kH);
    EXPECT_EQ(v->packets, frames) << recordtest::Describe(m);
    EXPECT_NEAR(v->duration_s, frames / 70.0, 1e-3);
    EXPECT_EQ(a->codec, c.audio);
    EXPECT_EQ(a->sample_rate, 48000);
    EXPECT_EQ(a->channels, 2);
    // AAC ends on a whole frame of its own, and its packets reach a frame further.
    EXPECT_NEAR(a->duration_s, frames / 70.0, c.exact ? 1e-3 : 2 * 1024.0 / 48000);
    recordtest::Sound sound;
    ASSERT_TRUE(recordtest::DecodeAudio(file, sound, error)) << error;
    EXPECT_NEAR(sound.frames(), frames * 48000 / 70, c.exact ? 0 : 1024);
    EXPECT_TRUE(std::all_of(sound.samples.begin(), sound.samples.end(),
                            [](std::int16_t s) { return s == 0; }));
    if (!c.exact) continue;

    // The shot's moment: the menu, still for a second before it and one after.
    support::Image shot;
    ASSERT_TRUE(support::ReadPng(scratch / "menu.png", shot));
    const std::vector<std::uint32_t> menu = Shown(shot);
    long long run = 0, longest = 0, decoded = 0;
    ASSERT_TRUE(recordtest::DecodeVideo(
        file,
        [&](long long, int, int, const std::vector<std::uint32_t>& rgb) {
          ++decoded;
          run = rgb == menu ? run + 1 : 0;
          longest = std::max(longest, run);
        },
        error))
        << error;
    EXPECT_EQ(decoded, frames);
    EXPECT_GE(longest, 2 * 70 - 7) << "frames in a row that are the menu's shot";
    EXPECT_LT(longest, decoded) << "the opening and the closing are not the menu";
  }
}

// A file that cannot be written is one line, and the program runs on to its end as if nothing
// had happened; a file left half written is removed, a device named as the file is left.
TEST(RecordFailure, OneLineAndTheProgramRunsOn) {
  struct Case {
    const char* what;
    std::string file;     // in the run's folder
    std::string line;     // standard error, whole, with * for the seconds
    bool file_left;       // the name is still there afterwards
    std::uint64_t limit;  // the largest file the run may write (0: no limit)
  };
  const Case cases[] = {
      {"a folder that does not exist", "nosuch/x.mkv",
       "vgaterm: cannot record nosuch/x.mkv: No such file or directory\n", false, 0},
      {"a full device", "full.mkv",
       "vgaterm: recording full.mkv failed after * s: No space left on device\n", true, 0},
      {"a full device, MP4", "full.mp4",
       "vgaterm: recording full.mp4 failed after * s: cannot write the header: No space left "
       "on device\n",
       true, 0},
      {"a file size limit", "x.mkv",
       "vgaterm: recording x.mkv failed after * s: File too large; the file is removed\n", false,
       64 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir("record");
    if (c.file.starts_with("full.")) {
      ASSERT_EQ(symlink("/dev/full", (dir / c.file).c_str()), 0);
    }
    support::Headless h;
    h.vgaterm = VGATERM_EXE;
    h.program = {"/bin/sh", "-c", "printf before; sleep 2; printf ' and after'"};
    h.options = {"--pace", "--record", c.file};
    h.text = "screen.txt";
    h.run.cwd = dir.path();
    support::HeadlessResult r;
    {
      std::unique_ptr<support::FileSizeLimit> limit;
      if (c.limit) limit = std::make_unique<support::FileSizeLimit>(c.limit);
      r = support::RunHeadless(h);
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(support::Rows(r.text).at(0), "before and after");
    const std::string pattern = std::regex_replace(c.line, std::regex(R"([.()])"), R"(\$&)");
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex(std::regex_replace(pattern, std::regex(R"(\*)"), R"(\d+\.\d\d)"))))
        << r.err;
    EXPECT_EQ(support::Exists(dir / c.file), c.file_left);
  }
}

// vgaterm told to stop ends the program, and the recording with it: an MP4, which is nothing
// without the index its end writes, plays with every refresh it recorded.
TEST(RecordSignal, TheFileIsFinishedWhenVgatermIsStopped) {
  ScratchDir dir("record");
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {"/bin/sh", "-c", "printf 'waiting'; sleep 60"};
  h.options = {"--pace", "--record", "stopped.mp4"};
  h.timeout_s = 0;
  h.run.cwd = dir.path();
  h.run.err_file = dir / "err.txt";
  support::Process term(support::HeadlessCommand(h));
  // A second of it at least: the file is there once the header is written.
  ASSERT_TRUE(support::WaitUntil([&] { return support::Exists(dir / "stopped.mp4"); }, 10000));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  term.Signal(SIGTERM);
  term.Wait(20000);
  const std::string err = support::ReadFile(dir / "err.txt");
  // Its line comes last, after what vgaterm says of the signal.
  const std::vector<std::string> lines = support::Lines(err);
  ASSERT_FALSE(lines.empty());
  const long long frames = RecordedFrames(lines.back() + "\n", "stopped.mp4");
  ASSERT_GE(frames, 70) << err;
  recordtest::Media m;
  std::string error;
  ASSERT_TRUE(recordtest::ProbeRecording(dir / "stopped.mp4", m, error)) << error;
  EXPECT_EQ(m.Find("video")->packets, frames);
  long long decoded = 0;
  ASSERT_TRUE(recordtest::DecodeVideo(
      dir / "stopped.mp4",
      [&](long long, int, int, const std::vector<std::uint32_t>&) { ++decoded; }, error))
      << error;
  EXPECT_EQ(decoded, frames);
}

// In the terminal output, whose screen standard error would write over, the recording's line
// comes once the terminal is given back (after it leaves the alternate screen), be it what was
// recorded or why nothing could be.
TEST(RecordTerminal, TheLineComesAfterTheTerminalIsBack) {
  struct Case {
    std::string file;
    std::string line;  // how the line starts
  };
  const Case cases[] = {
      {"term.mkv", "vgaterm: recorded term.mkv: "},
      {"nosuch/term.mkv", "vgaterm: cannot record nosuch/term.mkv: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir("record");
    support::Pty pty(100, 30);
    support::Process term(
        {.argv = {VGATERM_EXE, "--output", "terminal", "--graphics", "blocks", "--record", c.file,
                  "--", "/bin/sh", "-c", "printf 'on the screen'; sleep 0.5"},
         .cwd = dir.path(),
         .unset = {"DISPLAY", "WAYLAND_DISPLAY", "TMUX", "SDL_VIDEODRIVER"},
         .err_file = ptsname(pty.master()),
         .terminal = &pty});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!term.Ended() && std::chrono::steady_clock::now() < deadline) pty.Read(20);
    ASSERT_TRUE(term.Ended());
    pty.Read(50);
    pty.Drain();
    const std::string& out = pty.output();
    const std::size_t back = out.rfind("\x1b[?1049l");
    ASSERT_NE(back, std::string::npos) << "the terminal was not given back";
    EXPECT_NE(out.find("on the screen"), std::string::npos);
    EXPECT_EQ(out.find("vgaterm: "), out.find(c.line, back)) << out.substr(back);
  }
}

// What --record is refused with, before anything runs.
TEST(RecordOptions, RefusedWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--headless", "--pace", "--record", "x.avi", "--", "/bin/true"},
       "vgaterm: --record \"x.avi\" must end in .mkv or .mp4"},
      {{"--headless", "--record", "x.mkv", "--", "/bin/true"},
       "vgaterm: --record needs --pace when headless"},
      {{"--headless", "--pace", "--record"}, "vgaterm: --record needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ScratchDir dir("record");
    std::vector<std::string> argv = {VGATERM_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const support::Result r = support::Run({.argv = argv, .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 2);
    const std::vector<std::string> lines = support::Lines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.error);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a file was made";
  }
}

}  // namespace
