// vgaterm's sound device end to end, headless: what a program writes to it, well or badly
// framed, against the WAV of --audio; a failure to write the WAV; and a writer that outlives
// vgaterm, which must not stay blocked.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "machine/sound.h"
#include "tests/sound/stream_bytes.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/vgaterm.h"
#include "tests/support/wav.h"

namespace {

using support::ScratchDir;
namespace ms = machine::sound;

using soundtest::Samples;
using soundtest::U32;

// The recording without its silence: what the program wrote, wherever vgaterm heard it.
std::vector<std::int16_t> Sounding(const support::Wav& w) {
  std::vector<std::int16_t> out;
  for (std::int16_t s : w.samples) {
    if (s != 0) out.push_back(s);
  }
  return out;
}

support::HeadlessResult RunWithSound(const ScratchDir& dir,
                                     const std::vector<std::string>& program,
                                     const std::vector<std::string>& options) {
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = program;
  h.options = options;
  h.timeout_s = 30;
  h.run.cwd = dir.path();
  h.run.unset = {"COMSPEC", ms::kVariable};
  return support::RunHeadless(h);
}

TEST(SoundDevice, FramingAndBadInputThroughVgaterm) {
  struct Case {
    const char* what;
    std::string header;
    int samples;            // written after the header
    std::string tail;       // and then these bytes
    std::size_t chunk;      // bytes a write
    const char* mode;       // end, or refused: silence until the writes fail
    int exit_code;          // the program's: 3 for a stream refused (EPIPE)
    unsigned rate, channels;  // the recording's
    bool heard;             // the samples are in the recording
  };
  const Case cases[] = {
      {"stereo in writes of a byte", ms::Header(44100, 2), 2000, "", 1, "end", 0, 44100, 2, true},
      {"mono at 8000 Hz in writes of 7 bytes, closed mid-frame", ms::Header(8000, 1), 999,
       "\x05", 7, "end", 0, 8000, 1, true},
      {"96000 Hz stereo in writes of a page", ms::Header(96000, 2), 40000, "", 4096, "end", 0,
       96000, 2, true},
      {"closed mid-frame, three bytes of a stereo frame", ms::Header(22050, 2), 600,
       "\x01\x02\x03", 5, "end", 0, 22050, 2, true},
      {"closed within the header", ms::Header(44100, 2).substr(0, 10), 0, "", 3, "end", 0, 44100,
       2, false},
      {"rate below 8000", "VGSOUND1" + U32(7999) + U32(2), 100, "", 64, "refused", 3, 44100, 2,
       false},
      {"rate above 96000", "VGSOUND1" + U32(96001) + U32(2), 100, "", 64, "refused", 3, 44100,
       2, false},
      {"no channels", "VGSOUND1" + U32(44100) + U32(0), 100, "", 1, "refused", 3, 44100, 2,
       false},
      {"three channels", "VGSOUND1" + U32(44100) + U32(3), 99, "", 64, "refused", 3, 44100, 2,
       false},
      {"a WAV file's header", std::string("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0", 20), 100, "", 64,
       "refused", 3, 44100, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir("sound");
    std::vector<std::int16_t> want;
    dir.Write("stream.bin", c.header + Samples(c.samples, &want) + c.tail);
    const support::HeadlessResult r =
        RunWithSound(dir, {PROG_SOUND_EXE, "stream.bin", std::to_string(c.chunk), c.mode},
            {"--audio", "out.wav"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err, "");
    const support::Wav w = support::ReadWav(dir / "out.wav");
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(Sounding(w), c.heard ? want : std::vector<std::int16_t>{});
  }
}

// The recording is vgaterm's own option: when it cannot be written the program still runs, and
// one line says so.
TEST(SoundDevice, AWavThatCannotBeWrittenStopsOnlyTheRecording) {
  std::vector<std::int16_t> want;
  const std::string second = ms::Header(44100, 2) + Samples(2 * 44100, &want);
  {
    ScratchDir dir("sound");
    dir.Write("stream.bin", second);
    const std::string wav = dir / "missing/out.wav";
    const support::HeadlessResult r =
        RunWithSound(dir, {PROG_SOUND_EXE, "stream.bin", "4096", "end"}, {"--audio", wav});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "vgaterm: cannot write " + wav +
                         ": No such file or directory; the program runs without it\n");
    EXPECT_FALSE(support::Exists(wav));
  }
  {
    // A disk that fills: a second of stereo takes 176 KB.
    ScratchDir dir("sound");
    dir.Write("stream.bin", second);
    support::HeadlessResult r;
    {
      support::FileSizeLimit limit(64 * 1024);
      r = RunWithSound(dir, {PROG_SOUND_EXE, "stream.bin", "4096", "end"}, {"--audio", "out.wav"});
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "vgaterm: cannot write out.wav: File too large; the recording stops there\n");
    // What was written stays a WAV file: the stream's start.
    const support::Wav w = support::ReadWav(dir / "out.wav");
    ASSERT_TRUE(w.valid);
    const std::vector<std::int16_t> heard = Sounding(w);
    EXPECT_GT(heard.size(), 0u);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), want.begin()));
  }
}

// The device has no name a file could have: the player given its descriptor's path as a module
// (as a pack's link to /proc/self/fd would make it) sees no regular file there and never opens
// it, and the device plays on.
TEST(SoundDevice, NoFileNameOpensTheDevice) {
  ScratchDir dir("sound");
  std::vector<std::int16_t> want;
  dir.Write("stream.bin", ms::Header(8000, 1) + Samples(800, &want));
  const std::string shell = std::string(DMP_EXE) + " /proc/self/fd/$" + ms::kVariable +
                            " 2> dmp.err; echo $? > dmp.code; " + PROG_SOUND_EXE +
                            " stream.bin 64 end";
  const support::HeadlessResult r =
      RunWithSound(dir, {"/bin/sh", "-c", shell}, {"--audio", "out.wav"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.Read("dmp.code"), "1\n");
  // Inside vgaterm the player's line goes to vgaterm's standard error, not its own.
  EXPECT_EQ(r.err.rfind("dmp: /proc/self/fd/", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(": not a regular file\n"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Read("dmp.err"), "");
  EXPECT_EQ(Sounding(support::ReadWav(dir / "out.wav")), want);
}

// The report file holds `word`, or 10 s went by.
bool Reports(const std::string& path, const std::string& word) {
  for (int i = 0; i < 1000; ++i) {
    if (support::ReadFile(path).find(word) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A writer vgaterm cannot end (in a session of its own, SIGHUP ignored) is blocked on a full
// pipe when vgaterm goes, by the program's end or by SIGKILL: its write fails with EPIPE.
TEST(SoundDevice, AWriterThatOutlivesVgatermIsNotLeftBlocked) {
  std::vector<std::int16_t> want;
  const std::string stream = ms::Header(8000, 1) + Samples(100, &want);
  for (const char* mode : {"outlive", "stay"}) {
    SCOPED_TRACE(mode);
    ScratchDir dir("sound");
    dir.Write("stream.bin", stream);
    const std::string report = dir / "report.txt";
    support::Headless h;
    h.vgaterm = VGATERM_EXE;
    h.program = {PROG_SOUND_EXE, "stream.bin", "4096", mode, report};
    h.timeout_s = 30;
    h.run.cwd = dir.path();
    h.run.unset = {"COMSPEC", ms::kVariable};
    support::Process vgaterm(support::HeadlessCommand(h));
    ASSERT_TRUE(Reports(report, "writing"));
    const bool kill = std::string(mode) == "stay";
    if (kill) vgaterm.Signal(SIGKILL);
    const support::Result& r = vgaterm.Wait(20000);
    EXPECT_EQ(r.exit_code, kill ? 128 + SIGKILL : 0) << r.err;
    EXPECT_TRUE(Reports(report, "EPIPE")) << support::ReadFile(report);
  }
}

}  // namespace
