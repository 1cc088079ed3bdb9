// The speakers at the user's volume: vgaterm's window playing what a program writes through
// SDL's disk driver, which writes what it is given to a file, under an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "machine/sound.h"
#include "tests/sound/stream_bytes.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

namespace {

using support::ScratchDir;

// The disk driver's file as 16-bit samples, without the silence around what was played.
std::vector<std::int16_t> Sounding(const std::string& path) {
  const std::string bytes = support::ReadFile(path);
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                             static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    if (v != 0) out.push_back(v);
  }
  return out;
}

// --volume scales every sample the speakers get; --mute, like --volume 0, never opens the
// device at all (no file).
TEST(Speakers, PlayAtTheVolumeAskedFor) {
  support::Xvfb xvfb(640, 480);
  ASSERT_FALSE(xvfb.display().empty()) << "no Xvfb could be started";
  std::vector<std::int16_t> written;
  const std::string stream =
      machine::sound::Header(44100, 2) + soundtest::Samples(2 * 4410, &written);
  struct Case {
    std::vector<std::string> options;
    int volume;  // what the samples are scaled by; 0 for no device
  };
  const Case cases[] = {
      {{}, 100},
      {{"--volume", "50"}, 50},
      {{"--volume", "7"}, 7},
      {{"--mute"}, 0},
      {{"--volume", "0"}, 0},
      {{"--volume", "80", "--mute"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    ScratchDir dir("speakers");
    dir.Write("stream.bin", stream);
    std::vector<std::int16_t> want;
    for (const std::int16_t v : written) {
      if (const auto s = static_cast<std::int16_t>(v * c.volume / 100); s != 0) want.push_back(s);
    }
    std::vector<std::string> argv = {VGATERM_EXE, "--output", "window"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    // Played, then the program waits: vgaterm's end would stop the sound still queued.
    argv.insert(argv.end(), {"--", "/bin/sh", "-c",
                             "'" PROG_SOUND_EXE "' stream.bin 4096 end && : > played; sleep 60"});
    support::Process vgaterm({.argv = argv,
                              .cwd = dir.path(),
                              .env = {"DISPLAY=" + xvfb.display(),
                                      "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                                      "SDL_AUDIODRIVER=disk",
                                      "SDL_DISKAUDIOFILE=" + (dir / "speakers.raw")},
                              .unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "VGATERM",
                                        machine::sound::kVariable},
                              .err_file = dir / "err.txt"});
    ASSERT_TRUE(support::WaitUntil([&] { return support::Exists(dir / "played"); }, 20000))
        << support::ReadFile(dir / "err.txt");
    if (c.volume > 0) {
      EXPECT_TRUE(support::WaitUntil(
          [&] { return Sounding(dir / "speakers.raw").size() >= want.size(); }, 10000));
      EXPECT_EQ(Sounding(dir / "speakers.raw"), want);
    } else {
      // What would have reached the device by now.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_FALSE(support::Exists(dir / "speakers.raw")) << "the speakers were opened";
    }
    vgaterm.Signal(SIGTERM);
    EXPECT_EQ(vgaterm.Wait(10000).exit_code, 128 + SIGTERM);
    EXPECT_EQ(support::ReadFile(dir / "err.txt"),
              "vgaterm: stopped by signal 15; ending the program\n");
  }
}

}  // namespace
