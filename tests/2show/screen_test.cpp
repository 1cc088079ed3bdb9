// 2show on vgaterm's headless screen: each kind of GIF shot and compared with Pillow's reading
// of the same file, fitted the same way, as the DAC's six bits show it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pack/gallery.h"
#include "pack/gifwriter.h"
#include "tests/support/expected_frame.h"
#include "tests/support/gif_bytes.h"
#include "tests/support/files.h"
#include "tests/support/vgaterm.h"

namespace {

const std::string kGifs = DEMO_PACK_DIR "/gifs";

int Dac8(int v8) {
  int v = v8 >> 2;
  return (v << 2) | (v >> 4);
}

// Runs 2show on `gif` inside headless vgaterm with `script`, waiting at most `timeout_s` for
// the end after it.
support::HeadlessResult RunOnScreen(const support::ScratchDir& dir, const std::string& gif,
                                    const std::string& script, double timeout_s = 30) {
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {TWOSHOW_EXE, "/v", gif};
  h.script = script;
  h.timeout_s = timeout_s;
  h.run.cwd = dir.path();
  return support::RunHeadless(h);
}

// Compares a shot with Pillow's frame `n` of the file; returns the largest difference.
int CompareWithPillow(const support::ScratchDir& dir, const std::string& gif, int n,
                      const std::string& shot, double& mean) {
  const std::vector<std::uint8_t> want = ExpectedFrame(gif, n, dir / "want.rgb");
  support::Image got;
  EXPECT_TRUE(support::ReadPng(shot, got)) << shot;
  EXPECT_EQ(got.width, 320);
  EXPECT_EQ(got.height, 200);
  if (want.size() != 320u * 200 * 3 || got.rgb.size() != want.size()) return 999;
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    int d = std::abs(int(got.rgb[i]) - Dac8(want[i]));
    worst = std::max(worst, d);
    total += d;
  }
  mean = total / double(want.size());
  return worst;
}

struct Kind {
  const char* file;
  int tolerance;  // only where the palette had to be reduced
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.file; }

class OnScreen : public ::testing::TestWithParam<Kind> {};

TEST_P(OnScreen, ShotIsPillowsPicture) {
  support::ScratchDir dir("twoshow-screen");
  std::string gif = kGifs + "/" + GetParam().file;
  const support::HeadlessResult r = RunOnScreen(dir, gif,
                         "mode 19 10\n"
                         "quiet 0.3 10\n"
                         "shot shot.png\n"
                         "key space\n"
                         "mode 3 10\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  double mean = 0;
  int worst = CompareWithPillow(dir, gif, 0, dir / "shot.png", mean);
  EXPECT_LE(worst, GetParam().tolerance);
  EXPECT_LT(mean, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Gallery, OnScreen,
                         ::testing::Values(Kind{"nimbus.gif", 0}, Kind{"tarkos.gif", 0},
                                           Kind{"willow.gif", 0}, Kind{"quarry.gif", 0},
                                           Kind{"harbor.gif", 0}, Kind{"gryphon.gif", 0},
                                           Kind{"pilgrim.gif", 0}, Kind{"corsair.gif", 8}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// An animation with its first two frames held long enough to shoot each: the first, then the
// second drawn over it (the beam frames are restored away before the next).
TEST(OnScreenAnimated, FirstAndSecondFrames) {
  support::ScratchDir dir("twoshow-screen");
  pack::GifPicture beacon;
  for (const pack::GalleryPicture& g : pack::GalleryPictures())
    if (g.file == "beacon.gif") beacon = g.make();
  ASSERT_GT(beacon.frames.size(), 2u);
  beacon.frames[0].delay_cs = 400;
  beacon.frames[1].delay_cs = 400;
  std::string gif = dir / "slow.gif", error;
  ASSERT_TRUE(pack::WriteGif(gif, beacon, error)) << error;
  const support::HeadlessResult r = RunOnScreen(dir, gif,
                         "mode 19 10\n"
                         "quiet 0.3 2.5\n"
                         "shot first.png\n"
                         "wait 4\n"
                         "quiet 0.3 2\n"
                         "shot second.png\n"
                         "key space\n"
                         "mode 3 10\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  double mean = 0;
  EXPECT_EQ(CompareWithPillow(dir, gif, 0, dir / "first.png", mean), 0);
  EXPECT_EQ(CompareWithPillow(dir, gif, 1, dir / "second.png", mean), 0);
}

// Files made to keep the viewer busy end with a key like any other, back in text mode with
// nothing said. (Composing the storm took 20 s and more before "restore previous" gave back
// only what an image covered: longer than the run may take here.)
TEST(OnScreenHostile, AKeyEndsIt) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string dots = gifbytes::Screen(4096, 4096);
  for (int i = 0; i < 8192; ++i)
    dots += gifbytes::Control(i % 4, 1) + gifbytes::Dot(i * 37 % 4096, i * 53 % 4096, i % 4);
  const Case cases[] = {
      {"2,000 dots each restored, one still frame", gifbytes::RestoreStorm(2000)},
      {"8,192 dots, each a frame", dots + ";"},
  };
  support::ScratchDir dir("twoshow-screen");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string gif = dir / "busy.gif";
    ASSERT_TRUE(support::WriteBytes(gif, {c.bytes.begin(), c.bytes.end()}));
    const support::HeadlessResult r = RunOnScreen(dir, gif,
                                                  "mode 19 10\n"
                                                  "key space\n"
                                                  "mode 3 10\n",
                                                  10);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
