// The whole demo pack run through galvero on headless vgaterm, as a newcomer would try it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/every_entry.h"
#include "tests/support/media.h"
#include "tests/support/files.h"
#include "tests/support/vgaterm.h"
#include "tests/support/wav.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoPackEndToEnd, EveryEntryAndOutThroughFive) {
  support::ScratchDir scratch("packtest");
  fs::copy(DEMO_PACK_DIR, scratch / "pack", fs::copy_options::recursive);
  packwalk::WalkEveryEntry({.vgaterm = VGATERM_EXE,
                            .program = {GALVERO_EXE},
                            .pack = scratch / "pack",
                            .out = scratch / "out"});
}

// The music menu's player heard through vgaterm's sound device, written headless as WAV and
// into a paced recording: both the same sound as the module rendered by the player itself at
// the pack's settings.
TEST(DemoPackEndToEnd, TheMusicMenuIsRecordedAsThePlayerRendersIt) {
  support::ScratchDir scratch("packtest");
  const fs::path pack = fs::path(scratch.path()) / "pack";
  fs::copy(DEMO_PACK_DIR, pack, fs::copy_options::recursive);
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {GALVERO_EXE};
  // Past the opening to the music menu, its second module for three seconds, and out.
  h.script =
      "mode 19 10\nkey esc\nwait 1\nquiet 0.5 10\n"
      "key 3\nwait 0.5\nquiet 0.5 10\n"
      "key 2\nmode 3 10\nwait 3\nkey esc\nmode 19 10\nquiet 0.5 10\n"
      "key e\nwait 0.5\nquiet 0.5 10\nkey 5\nmode 19 10\nquiet 0.3 10\nkey esc\n";
  h.script_file = scratch / "music.script";
  h.options = {"--audio", scratch / "heard.wav", "--pace", "--record", scratch / "session.mkv"};
  h.timeout_s = 60;
  h.run.cwd = pack.string();
  h.run.unset = {"COMSPEC"};
  const support::HeadlessResult r = support::RunHeadless(h);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // vornuse.cfg: two channels, 44100 Hz.
  const support::Result render =
      support::Run({.argv = {DMP_EXE, "-s44100", "-c2", "-t", "5",
                             (pack / "music/lodestar.s3m").string()},
                    .env = {"DMP_WAV=" + scratch / "rendered.wav"},
                    .unset = {"VGATERM", "VGATERM_SOUND"}});
  ASSERT_EQ(render.exit_code, 0) << render.err;

  const support::Wav heard = support::ReadWav(scratch / "heard.wav");
  const support::Wav rendered = support::ReadWav(scratch / "rendered.wav");
  ASSERT_TRUE(heard.valid);
  ASSERT_TRUE(rendered.valid);
  EXPECT_EQ(heard.rate, 44100u);
  EXPECT_EQ(heard.channels, 2u);
  // Loudness every 10 ms; the recording may start a little off.
  const std::vector<double> a = support::Envelope(heard, 10), b = support::Envelope(rendered, 10);
  ASSERT_GE(a.size(), 150u) << "less than 1.5 s recorded";
  const support::Likeness like = support::BestLikeness(a, b, 50, 150);
  EXPECT_GT(like.correlation, 0.9) << "at an offset of " << like.offset << " windows";

  // The recording's track holds the whole session: silence, the module while it played, then
  // silence again. Its loud part is the render's start.
  recordtest::Sound track;
  std::string error;
  ASSERT_TRUE(recordtest::DecodeAudio(scratch / "session.mkv", track, error)) << error;
  // Both from the module's first sound, so that their windows of 10 ms are in step.
  constexpr int kLevel = 300;
  const support::Wav recorded = support::FromFirstSound(
      {true, static_cast<unsigned>(track.rate), static_cast<unsigned>(track.channels),
       track.samples},
      kLevel);
  std::vector<double> c = support::Envelope(recorded, 10);
  const auto last = std::find_if(c.rbegin(), c.rend(), [](double v) { return v > 30; }).base();
  c.erase(last, c.end());
  ASSERT_GE(c.size(), 150u) << "less than 1.5 s of the module recorded";
  const std::vector<double> module =
      support::Envelope(support::FromFirstSound(rendered, kLevel), 10);
  const support::Likeness rec = support::BestLikeness(c, module, 0, 150);
  // The card's blocks go where they are heard, however late they reach the recorder on a
  // loaded machine: the track is the render, resampled (0.9999 seen). The whole track a
  // millisecond out of step gives 0.94 to 0.96; another module gave 0.34.
  EXPECT_GT(rec.correlation, 0.99);
}

}  // namespace
