// The viewer's decoding and fitting against Pillow's reading of the same files, and its
// refusals of broken ones.
#include "outside/2show/gifview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "tests/support/expected_frame.h"
#include "tests/support/gif_bytes.h"
#include "tests/support/files.h"

namespace {

using gifview::Rgb;

using support::ReadBytes;

const std::string kGifs = DEMO_PACK_DIR "/gifs";

// Pillow's view of shown frame `n`, fitted to the screen the same way.
std::vector<std::uint8_t> PillowFrame(const std::string& gif, int n,
                                      const support::ScratchDir& dir) {
  return ExpectedFrame(gif, n, dir / "expected.rgb");
}

TEST(GifView, FramesMatchPillow) {
  struct Case {
    const char* file;
    int frames;     // shown frames to compare, from the first
    int tolerance;  // largest channel difference allowed (a reduced palette)
  };
  const Case cases[] = {
      {"nimbus.gif", 1, 0},  {"tarkos.gif", 1, 0},  {"willow.gif", 1, 0},  {"quarry.gif", 1, 0},
      {"beacon.gif", 4, 0},  {"harbor.gif", 1, 0},  {"gryphon.gif", 1, 0}, {"lantern.gif", 3, 0},
      {"pilgrim.gif", 1, 0}, {"corsair.gif", 1, 6},
  };
  support::ScratchDir dir("gifview");
  for (const Case& c : cases) {
    std::string path = kGifs + "/" + c.file;
    gifview::Movie movie;
    std::string error;
    ASSERT_TRUE(movie.Open(path, error)) << c.file << ": " << error;
    gifview::Screen screen;
    for (int n = 0; n < c.frames; ++n) {
      SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(n));
      int delay = -1;
      ASSERT_TRUE(movie.NextFrame(screen, delay));
      EXPECT_EQ(delay > 0, c.frames > 1) << "animations pause, pictures do not";
      std::vector<std::uint8_t> want = PillowFrame(path, n, dir);
      ASSERT_EQ(want.size(), 320u * 200 * 3);
      int worst = 0;
      double total = 0;
      for (int p = 0; p < 320 * 200; ++p) {
        Rgb got = screen.palette[screen.pixels[p]];
        for (int ch = 0; ch < 3; ++ch) {
          int g = ch == 0 ? got.r : ch == 1 ? got.g : got.b;
          int d = std::abs(g - want[3 * p + ch]);
          worst = std::max(worst, d);
          total += d;
        }
      }
      EXPECT_LE(worst, c.tolerance);
      EXPECT_LT(total / (320 * 200 * 3), 1.0);
    }
  }
}

TEST(GifView, AnAnimationStartsAgainAfterItsLastFrame) {
  gifview::Movie movie;
  std::string error;
  ASSERT_TRUE(movie.Open(kGifs + "/lantern.gif", error)) << error;
  EXPECT_TRUE(movie.Animated());
  gifview::Screen first, s;
  int delay;
  ASSERT_TRUE(movie.NextFrame(first, delay));
  for (int i = 1; i < 6; ++i) ASSERT_TRUE(movie.NextFrame(s, delay));
  ASSERT_TRUE(movie.NextFrame(s, delay));  // the seventh shown is the first again
  for (int p = 0; p < 320 * 200; ++p)
    ASSERT_EQ(s.palette[s.pixels[p]], first.palette[first.pixels[p]]) << "pixel " << p;
}

// The shown rectangle keeps the picture's shape on the 4:3 monitor, where the screen's pixels
// are 6/5 as tall as wide: width / height on screen is 6/5 of the GIF's.
TEST(GifView, FitKeepsTheShapeAsSeenAndCentres) {
  struct Case {
    int w, h;
    gifview::Fit want;
  };
  const Case cases[] = {
      {320, 200, {0, 0, 320, 200}},     // made for the mode: as it is
      {640, 480, {0, 0, 320, 200}},     // 4:3 fills the screen
      {320, 240, {0, 0, 320, 200}},     //
      {400, 400, {40, 0, 240, 200}},    // a square: 3 by 3 on a 4 by 3 screen
      {200, 200, {40, 0, 240, 200}},    // smaller: widened at its own height
      {100, 100, {100, 50, 120, 100}},  //
      {200, 150, {40, 25, 240, 150}},   //
      {267, 100, {0, 50, 320, 100}},    // widened to just the screen's width
      {640, 400, {0, 16, 320, 167}},    // 16:10 is wider than the screen
      {321, 200, {0, 17, 320, 166}},    //
      {1000, 100, {0, 86, 320, 27}},    //
      {100, 1000, {148, 0, 24, 200}},   //
      {8000, 1, {0, 99, 320, 1}},       // never thinner than a pixel
      {1, 4000, {159, 0, 1, 200}},      //
      {1, 1, {159, 99, 1, 1}},          //
  };
  for (const Case& c : cases) {
    gifview::Fit f = gifview::FitToScreen(c.w, c.h);
    EXPECT_EQ(f.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(f.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(f.width, c.want.width) << c.w << "x" << c.h;
    EXPECT_EQ(f.height, c.want.height) << c.w << "x" << c.h;
  }
  // Nearest neighbour picks the middle of each source span, never past the end.
  EXPECT_EQ(gifview::SourceOf(0, 267, 640), 1);
  EXPECT_EQ(gifview::SourceOf(266, 267, 640), 638);
  EXPECT_EQ(gifview::SourceOf(199, 200, 480), 478);
  EXPECT_EQ(gifview::SourceOf(5, 10, 10), 5);
}

std::vector<Rgb> Colours(int count) {
  std::vector<Rgb> out;
  for (int i = 0; i < count; ++i)
    out.push_back({std::uint8_t(i * 37), std::uint8_t(i * 11), std::uint8_t(i / 2)});
  return out;
}

TEST(GifView, PaletteExactWhenTheColoursFitAndStableAcrossFrames) {
  std::vector<Rgb> image = Colours(256);
  std::array<Rgb, 256> palette;
  std::vector<std::uint8_t> idx;
  gifview::BuildPalette(image, nullptr, palette, idx);
  for (std::size_t i = 0; i < image.size(); ++i) ASSERT_EQ(palette[idx[i]], image[i]) << i;

  // The next frame drops a colour and brings one in: the colours kept keep their entries.
  std::array<Rgb, 256> prev = palette;
  std::vector<std::uint8_t> prev_idx = idx;
  std::vector<Rgb> next(image.begin() + 1, image.end());
  next.push_back({1, 2, 3});
  gifview::BuildPalette(next, &prev, palette, idx);
  for (std::size_t i = 0; i < next.size(); ++i) ASSERT_EQ(palette[idx[i]], next[i]) << i;
  for (std::size_t i = 0; i + 1 < next.size(); ++i) EXPECT_EQ(idx[i], prev_idx[i + 1]) << i;
}

TEST(GifView, PaletteReducedWhenThereAreMoreThan256Colours) {
  std::vector<Rgb> image;
  for (int r = 0; r < 16; ++r)
    for (int g = 0; g < 16; ++g)
      for (int b = 0; b < 4; ++b)
        image.push_back({std::uint8_t(r * 17), std::uint8_t(g * 17), std::uint8_t(b * 85)});
  std::array<Rgb, 256> palette;
  std::vector<std::uint8_t> idx;
  gifview::BuildPalette(image, nullptr, palette, idx);
  std::set<int> used(idx.begin(), idx.end());
  EXPECT_GT(used.size(), 200u) << "the cut should use most of the palette";
  int worst = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    Rgb p = palette[idx[i]];
    worst = std::max({worst, std::abs(p.r - image[i].r), std::abs(p.g - image[i].g),
                      std::abs(p.b - image[i].b)});
  }
  EXPECT_LE(worst, 48);
}

// Broken files: refused with a reason, never a crash (run under the sanitizers too).
TEST(GifView, BrokenFilesAreRefused) {
  support::ScratchDir dir("gifview");
  std::vector<std::uint8_t> good = ReadBytes(kGifs + "/nimbus.gif");
  ASSERT_GT(good.size(), 1000u);
  // A valid header and screen for a 65535x65535 picture holding one 1x1 image.
  const std::vector<std::uint8_t> huge = {
      'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0,    0,    0, 255, 255,
      255, ',', 0,   0,   0,   0,   1,    0,    1,    0,    0,    2, 2, 0x4C, 0x01, 0, ';'};
  const std::vector<std::uint8_t> empty = {'G',  'I', 'F', '8', '9', 'a', 1,   0,   1,   0,
                                           0x80, 0,   0,   0,   0,   0,   255, 255, 255, ';'};
  std::string many = gifbytes::Screen(16, 16);
  for (int i = 0; i <= gifview::kMaxImages; ++i) many += gifbytes::Dot(i % 16, i / 16 % 16, 1);
  many += ';';
  // A 16x16 screen whose one image claims 65535x65535 pixels: refused before any memory.
  const std::vector<std::uint8_t> huge_image = {
      'G', 'I', 'F', '8', '9', 'a', 16,   0,    16,   0,    0x80, 0, 0, 0,    0,    0, 255, 255,
      255, ',', 0,   0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0,    2, 2, 0x4C, 0x01, 0, ';'};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty file", {}, "empty file"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a GIF"},
      {"cut in the screen's colours", {good.begin(), good.begin() + 20}, "cut short"},
      {"cut in the pixels", {good.begin(), good.begin() + good.size() / 2}, "cut short"},
      {"pixels garbled",
       [&] {
         std::vector<std::uint8_t> g = good;
         for (std::size_t i = 800; i < 840; ++i) g[i] = 0xFF;
         return g;
       }(),
       "broken"},
      {"no image", empty, "no picture"},
      {"huge screen", huge, "out of range"},
      {"huge image", huge_image, "out of range"},
      {"too many images", {many.begin(), many.end()}, "more than 8192 images"},
  };
  for (const Case& c : cases) {
    std::string path = dir / "bad.gif";
    ASSERT_TRUE(support::WriteBytes(path, c.bytes));
    gifview::Movie movie;
    std::string error;
    EXPECT_FALSE(movie.Open(path, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    gifview::Screen s;
    int delay;
    EXPECT_FALSE(movie.NextFrame(s, delay)) << c.what;
  }
  gifview::Movie missing;
  std::string error;
  EXPECT_FALSE(missing.Open(dir / "nothing-here.gif", error));
  EXPECT_EQ(error, "No such file or directory");
}

// A movie of `bytes` written to `dir`, opened.
void OpenBytes(gifview::Movie& movie, const support::ScratchDir& dir, const std::string& bytes) {
  const std::string path = dir / "made.gif";
  ASSERT_TRUE(support::WriteBytes(path, {bytes.begin(), bytes.end()}));
  std::string error;
  ASSERT_TRUE(movie.Open(path, error)) << error;
}

// An image's control block is the last whole one read since the image before it; blocks of
// another length and other extensions change nothing.
TEST(GifView, EachImageTakesTheLastWholeControlBlockBeforeIt) {
  using gifbytes::Control;
  struct Case {
    const char* what;
    std::string before_first;
    int first_delay;  // 0: no pause, so both images make one still frame
  };
  const Case cases[] = {
      {"one", Control(0, 70), 70},
      {"the last of two", Control(0, 30) + Control(0, 70), 70},
      {"one of five bytes ignored", Control(0, 70) + Control(0, 90, -1, 5), 70},
      {"one of three bytes ignored", Control(0, 70) + Control(0, 90, -1, 3), 70},
      {"comments around it", gifbytes::Comment(3) + Control(0, 70) + gifbytes::Comment(1), 70},
      {"none", "", 0},
      {"one of the wrong length alone", Control(0, 90, -1, 5), 0},
  };
  support::ScratchDir dir("gifview");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gifview::Movie movie;
    OpenBytes(movie, dir,
              gifbytes::Screen(2, 1) + c.before_first + gifbytes::Dot(0, 0, 1) +
                  Control(0, 40) + gifbytes::Dot(1, 0, 2) + ";");
    gifview::Screen screen;
    int delay = -1;
    ASSERT_TRUE(movie.NextFrame(screen, delay));
    EXPECT_EQ(movie.Animated(), c.first_delay > 0);
    EXPECT_EQ(delay, c.first_delay);
    if (c.first_delay > 0) {
      // The block before the second image is the second's, not a leftover of the first.
      ASSERT_TRUE(movie.NextFrame(screen, delay));
      EXPECT_EQ(delay, 40);
    }
  }
}

// "Restore previous" gives back what the image covered, where the image lies partly or wholly
// off the logical screen too.
TEST(GifView, RestorePreviousGivesBackWhatTheImageCovered) {
  using gifbytes::Control;
  constexpr int kW = 16, kH = 8;
  const Rgb black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255};
  std::vector<int> stripes;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) stripes.push_back((x + y) % 3 == 0 ? 1 : 0);
  const std::string bytes =
      gifbytes::Screen(kW, kH) + Control(1, 10) + gifbytes::Image(0, 0, kW, kH, stripes) +
      Control(3, 10) + gifbytes::Image(12, 5, 8, 6, std::vector<int>(48, 3)) +  // past the corner
      Control(3, 10) + gifbytes::Image(1, 2, 2, 2, {2, 2, 2, 2}) +
      Control(3, 10) + gifbytes::Image(20, 2, 4, 4, std::vector<int>(16, 3)) +  // wholly off
      Control(0, 10, 0) + gifbytes::Dot(0, 0, 0) + ";";                           // transparent
  // What each shown frame holds at (x, y) of the logical screen.
  auto want = [&](int frame, int x, int y) {
    if (frame == 1 && x >= 12 && y >= 5) return blue;
    if (frame == 2 && x >= 1 && x < 3 && y >= 2 && y < 4) return red;
    return (x + y) % 3 == 0 ? white : black;
  };
  support::ScratchDir dir("gifview");
  gifview::Movie movie;
  OpenBytes(movie, dir, bytes);
  const gifview::Fit fit = gifview::FitToScreen(kW, kH);
  gifview::Screen screen;
  int delay;
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_TRUE(movie.NextFrame(screen, delay));
    // Each shown pixel and the logical one it is drawn from (the picture is widened to 6/5).
    for (int sy = 0; sy < fit.height; ++sy)
      for (int sx = 0; sx < fit.width; ++sx) {
        const int x = gifview::SourceOf(sx, fit.width, kW), y = gifview::SourceOf(sy, fit.height, kH);
        const Rgb got = screen.palette[screen.pixels[(fit.y + sy) * gifview::kWidth + fit.x + sx]];
        ASSERT_EQ(got, want(frame, x, y)) << "frame " << frame << " at " << x << "," << y;
      }
  }
}

// Opening and composing ask whether to stop every so much work, and stop when told to. A small
// allowance between looks makes small files ask often.
TEST(GifView, LongWorkAsksWhetherToStopAndStopsWhenTold) {
  constexpr int kImages = 2000;
  constexpr int kAllowance = 100;
  support::ScratchDir dir("gifview");
  const std::string path = dir / "storm.gif";
  const std::string storm = gifbytes::RestoreStorm(kImages);
  ASSERT_TRUE(support::WriteBytes(path, {storm.begin(), storm.end()}));

  // Never told to stop: every pixel decoded, drawn, saved and restored is work.
  int looks = 0;
  gifview::Movie movie;
  movie.StopWhen([&] { return ++looks, false; }, kAllowance);
  std::string error;
  ASSERT_TRUE(movie.Open(path, error)) << error;
  const int opening = looks;
  EXPECT_GE(opening, kImages / kAllowance);
  gifview::Screen screen;
  int delay;
  ASSERT_TRUE(movie.NextFrame(screen, delay));
  EXPECT_FALSE(movie.Animated());
  EXPECT_GE(looks - opening, 3 * kImages / kAllowance);
  const int whole = looks;

  // One large image asks while its rows are decoded, five rows to a look.
  const std::string big_path = dir / "big.gif";
  const std::string big = gifbytes::Screen(200, 100) +
                          gifbytes::Image(0, 0, 200, 100, std::vector<int>(200 * 100, 2)) + ";";
  ASSERT_TRUE(support::WriteBytes(big_path, {big.begin(), big.end()}));
  int big_looks = 0;
  gifview::Movie large;
  large.StopWhen([&] { return ++big_looks, false; }, 1000);
  ASSERT_TRUE(large.Open(big_path, error)) << error;
  EXPECT_GE(big_looks, 200 * 100 / 1000);

  // Data after an image's pixels, which giflib reads past in one go, is read as work too: a
  // look for every allowance of bytes (a file of gigabytes there asks all along), and a stop
  // there ends the opening.
  const std::string trail_path = dir / "trail.gif";
  std::string dot = gifbytes::Dot(0, 0, 1);
  dot.pop_back();  // the image's end, which comes after the extra blocks
  std::string trail_bytes = gifbytes::Screen(1, 1) + dot;
  for (int i = 0; i < 2000; ++i) trail_bytes += '\xFF' + std::string(255, 'x');
  trail_bytes += std::string(1, '\0') + ";";
  ASSERT_TRUE(support::WriteBytes(trail_path, {trail_bytes.begin(), trail_bytes.end()}));
  int trail_looks = 0;
  gifview::Movie trailing;
  trailing.StopWhen([&] { return ++trail_looks, false; }, 65536);
  ASSERT_TRUE(trailing.Open(trail_path, error)) << error;
  EXPECT_GE(trail_looks, int(trail_bytes.size() / 65536) - 1);
  gifview::Movie stop_trailing;
  stop_trailing.StopWhen([] { return true; }, 65536);
  EXPECT_FALSE(stop_trailing.Open(trail_path, error));
  EXPECT_EQ(error, "stopped");
  EXPECT_TRUE(stop_trailing.Stopped());

  // Told to stop at each look in turn: Open or NextFrame gives up there, and no frame follows.
  for (int stop_at : {1, opening, opening + 1, whole}) {
    SCOPED_TRACE("stopped at look " + std::to_string(stop_at));
    int n = 0;
    gifview::Movie stopped;
    stopped.StopWhen([&] { return ++n == stop_at; }, kAllowance);
    const bool opened = stopped.Open(path, error);
    EXPECT_EQ(opened, stop_at > opening);
    if (!opened) {
      EXPECT_EQ(error, "stopped");
    } else {
      EXPECT_FALSE(stopped.NextFrame(screen, delay));
    }
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_EQ(n, stop_at);
    EXPECT_FALSE(stopped.NextFrame(screen, delay));
    EXPECT_EQ(n, stop_at) << "worked on after the stop";
  }

  // The gallery's pictures are far from a look's worth of work: they are never interrupted.
  for (const char* file : {"beacon.gif", "quarry.gif", "corsair.gif", "lantern.gif"}) {
    int asked = 0;
    gifview::Movie picture;
    picture.StopWhen([&] { return ++asked, true; });
    ASSERT_TRUE(picture.Open(kGifs + "/" + file, error)) << file << ": " << error;
    for (int frame = 0; frame < 8; ++frame) ASSERT_TRUE(picture.NextFrame(screen, delay)) << file;
    EXPECT_EQ(asked, 0) << file;
  }
}

}  // namespace
