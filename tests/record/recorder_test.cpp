// The recorder on its own, fed refreshes by a clock of the test's own and read back through
// libavformat: every refresh a frame, each the rendered screen at 960x720; the sound that came
// through the audio entry, and silence where none came; dropped screens; the conversion H.264
// is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "machine/dac.h"
#include "pc/adapter/render.h"
#include "pc/adapter/scale.h"
#include "pc/record/recorder.h"
#include "pc/record/yuv.h"
#include "pc/runtime/font.h"
#include "tests/support/media.h"
#include "tests/support/files.h"
#include "tests/support/pattern.h"

namespace {

using vgaterm::Clock;
using vgaterm::kRefresh;
using vgaterm::record::Recorder;

constexpr int kW = 960, kH = 720;

const vga::Font& Font() {
  std::string error;
  const vga::Font* font = vgaterm::SharedFont(error);
  if (!font) ADD_FAILURE() << error;
  static const vga::Font none{};
  return font ? *font : none;
}

// The recording's picture of a native frame, as 0xRRGGBB: the frame as the window shows it
// by default (sharp), at 4:3 in the recording's size.
std::vector<std::uint32_t> Shown(const vga::Frame& f) {
  const vgaterm::Fit fit =
      vgaterm::FitFrame(f.width, f.height, kW, kH, vgaterm::ScaleMode::kSharp);
  vgaterm::Scaler scaler;
  scaler.Prepare(f.width, f.height, fit, vgaterm::ScaleMode::kSharp);
  std::vector<std::uint32_t> out(std::size_t{kW} * kH, 0);
  scaler.Draw(f.pixels.data(), f.width, out.data(), kW, fit.rect);
  for (std::uint32_t& p : out) p &= 0xFFFFFF;
  return out;
}

// The VGA's blink phases of refresh k: the cursor shows for 8 refreshes of every 16, blinking
// cells for 16 of every 32.
bool CursorOn(long long k) { return k % 16 < 8; }
bool BlinkOn(long long k) { return k % 32 < 16; }

vga::State Picture(int seed) {
  vga::State s;
  vga::SetMode(s, vga::kPictureMode);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t rgb[3];
    support::pattern::Entry(i + seed, rgb);
    s.dac[i] = {rgb[0], rgb[1], rgb[2]};
  }
  for (int y = 0; y < vga::kHeight; ++y)
    for (int x = 0; x < vga::kWidth; ++x)
      s.pixels[y * vga::kWidth + x] = support::pattern::Pixel(x, y, seed);
  s.version = static_cast<std::uint64_t>(seed) + 1;
  return s;
}

vga::State Text(int mode = vga::kTextMode) {
  vga::State s;
  vga::SetMode(s, mode);
  const std::string line = "C:\\> a blinking word, then the cursor";
  for (std::size_t i = 0; i < line.size(); ++i) {
    s.At(3, static_cast<int>(i)) = {static_cast<std::uint8_t>(line[i]),
                                    static_cast<std::uint8_t>(i >= 6 && i < 20 ? 0x9E : 0x1F)};
  }
  s.row = 3;
  s.col = static_cast<int>(line.size());
  s.version = 1000 + static_cast<std::uint64_t>(mode);
  return s;
}

// A recording whose refresh k (from `first` on, at most `last`) shows screens[k]; `sound(k, t)`
// is called before each refresh is handed over, with the time the refresh starts.
struct Feed {
  std::string path;
  long long first = 0;
  std::vector<vga::State> screens{};
  std::function<void(Recorder&, long long, Clock::time_point)> sound =
      [](Recorder&, long long, Clock::time_point) {};
  // Handed over at once rather than at 70 Hz: room for every screen, so that none is dropped
  // for want of time.
  vgaterm::record::RecorderOptions options{.queue = 256};
};

struct Recorded {
  long long frames = 0, dropped = 0;
  std::string error;
};

Recorded Record(const Feed& f) {
  Recorded out;
  const Clock::time_point epoch = Clock::now();
  auto r = vgaterm::record::StartRecorder(f.path, epoch, f.first, Font(), out.error, f.options);
  if (!r) return out;
  for (long long k = f.first; k < static_cast<long long>(f.screens.size()); ++k) {
    f.sound(*r, k, epoch + k * kRefresh);
    r->Frames(epoch + k * kRefresh, f.screens[k], /*ended=*/false);
  }
  r->Close();
  out.error = r->Wait();
  out.frames = r->frames();
  out.dropped = r->dropped();
  return out;
}

TEST(Recorder, EveryRefreshIsAFrameOfTheScreenAsRendered) {
  support::ScratchDir dir("record");
  // From refresh 3 on, as a recording started with a key: two pictures, then text whose
  // cursor and blinking cells go through their phases, in 80 columns, in 40 and in mode 7.
  Feed f{.path = dir / "x.mkv", .first = 3};
  for (int k = 0; k < 100; ++k)
    f.screens.push_back(k < 12 ? Picture(0) : k < 20 ? Picture(5) : Text());
  for (int mode : {1, vga::kMonoMode}) f.screens.insert(f.screens.end(), 64, Text(mode));
  constexpr long long kFrames = 100 + 2 * 64 - 3;
  const Recorded r = Record(f);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.frames, kFrames);
  EXPECT_EQ(r.dropped, 0);

  recordtest::Media m;
  std::string error;
  ASSERT_TRUE(recordtest::ProbeRecording(f.path, m, error)) << error;
  const recordtest::Stream *v = m.Find("video"), *a = m.Find("audio");
  EXPECT_EQ(v->codec, "ffv1");
  EXPECT_EQ(v->width, kW);
  EXPECT_EQ(v->height, kH);
  EXPECT_EQ(v->rate_num, 70);
  EXPECT_EQ(v->rate_den, 1);
  EXPECT_EQ(v->packets, kFrames);
  EXPECT_EQ(a->codec, "flac");
  EXPECT_EQ(a->sample_rate, 48000);
  EXPECT_EQ(a->channels, 2);

  long long decoded = 0, wrong = 0;
  ASSERT_TRUE(recordtest::DecodeVideo(
      f.path,
      [&](long long i, int w, int h, const std::vector<std::uint32_t>& rgb) {
        ++decoded;
        const long long k = f.first + i;
        vga::Frame native;
        vga::Render(f.screens[k], Font(), BlinkOn(k), CursorOn(k), native);
        if (w != kW || h != kH || rgb != Shown(native)) {
          if (wrong++ < 5) ADD_FAILURE() << "frame " << i << " (refresh " << k << ") differs";
        }
      },
      error))
      << error;
  EXPECT_EQ(decoded, kFrames);
  EXPECT_EQ(wrong, 0);

  // No sound came: a refresh of silence for each refresh, no more and no less.
  recordtest::Sound s;
  ASSERT_TRUE(recordtest::DecodeAudio(f.path, s, error)) << error;
  EXPECT_EQ(s.frames(), kFrames * 48000 / 70);
  EXPECT_TRUE(
      std::all_of(s.samples.begin(), s.samples.end(), [](std::int16_t v) { return v == 0; }));
}

// The level (RMS) and frequency (from zero crossings) of channel `c` over [from, to) seconds.
struct Tone {
  double rms = 0, hz = 0;
};
Tone Measure(const recordtest::Sound& s, int c, double from, double to) {
  const long long a = static_cast<long long>(from * s.rate),
                  b = static_cast<long long>(to * s.rate);
  double sum = 0;
  long long crossings = 0;
  for (long long i = a; i < b; ++i) {
    const double x = s.samples[i * s.channels + c];
    sum += x * x;
    if (i > a && (s.samples[(i - 1) * s.channels + c] < 0) != (x < 0)) ++crossings;
  }
  return {std::sqrt(sum / double(b - a)), crossings / 2.0 / (to - from)};
}

// A 1 kHz tone for the first 70 refreshes, handed over a refresh at a time as a sound device
// plays it: it is in the track from the first refreshes on, at its level in each channel, then
// silence to the end.
TEST(Recorder, SoundThroughTheAudioEntryIsInStepWithThePicture) {
  struct Case {
    int rate, channels;
    double left, right;  // the tone's amplitude in each input channel (mono: `left`)
    const char* file;
  };
  const Case cases[] = {
      {44100, 1, 8000, 8000, "mono-44100.mkv"},
      {48000, 2, 8000, 4000, "stereo-48000.mkv"},
      {22050, 2, 2000, 8000, "stereo-22050.mkv"},
      {32000, 2, 6000, 6000, "stereo-32000.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    support::ScratchDir dir("record");
    Feed f{.path = dir / c.file};
    f.screens.assign(140, Picture(0));
    f.sound = [&](Recorder& r, long long k, Clock::time_point t) {
      if (k >= 70) return;
      const long long a = k * c.rate / 70, b = (k + 1) * c.rate / 70;
      std::vector<std::int16_t> pcm;
      for (long long i = a; i < b; ++i) {
        const double x = std::sin(2 * M_PI * 1000.0 * double(i) / c.rate);
        pcm.push_back(static_cast<std::int16_t>(std::lround(c.left * x)));
        if (c.channels == 2) pcm.push_back(static_cast<std::int16_t>(std::lround(c.right * x)));
      }
      r.Audio(pcm.data(), static_cast<std::size_t>(b - a), c.rate, c.channels, t);
    };
    const Recorded r = Record(f);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.frames, 140);

    recordtest::Sound s;
    std::string error;
    ASSERT_TRUE(recordtest::DecodeAudio(f.path, s, error)) << error;
    ASSERT_EQ(s.rate, 48000);
    ASSERT_EQ(s.channels, 2);
    const bool lossless = std::string(c.file).ends_with(".mkv");
    // AAC ends on a whole frame of its own.
    EXPECT_NEAR(s.frames(), 140 * 48000 / 70, lossless ? 0 : 1024);
    for (int ch = 0; ch < 2; ++ch) {
      const double amplitude = ch == 0 || c.channels == 1 ? c.left : c.right;
      const Tone t = Measure(s, ch, 0.1, 0.9);
      EXPECT_NEAR(t.hz, 1000, 5) << "channel " << ch;
      EXPECT_NEAR(t.rms, amplitude / std::sqrt(2.0), amplitude * (lossless ? 0.02 : 0.1))
          << "channel " << ch;
    }
    // It starts at once (AAC: within its encoder's delay) and is gone a few refreshes after
    // it stopped.
    long long start = 0;
    while (start < s.frames() && std::abs(s.samples[start * 2]) < 100) ++start;
    EXPECT_LT(start, lossless ? 48 : 3 * 48000 / 70);
    const Tone after = Measure(s, 0, 1.1, 2.0);
    if (lossless) {
      EXPECT_EQ(after.rms, 0);
    } else {
      EXPECT_LT(after.rms, 50);
    }
  }
}

// Sound goes into the track at the time it is heard, not when it is handed over: as on a busy
// machine, the refreshes come in bursts of seven and the sound of each burst after it; one
// stretch comes 0.3 s early, a click of a refresh's length alone, one stretch after its part
// of the track was written (dropped and counted), and one began before the recording did (its
// first half dropped, not counted). Every sample lands on its own place.
TEST(Recorder, SoundGoesWhereItIsHeardHoweverLateItComes) {
  support::ScratchDir dir("record");
  const std::string path = dir / "x.mkv";
  constexpr int kBlock = 480;  // 10 ms at 48 kHz, as the sound card hands it on
  constexpr long long kRefreshes = 140;
  constexpr long long kEarly = 80, kClick = 120, kTooLate = 100;
  auto value = [](long long i) { return static_cast<std::int16_t>(100 + (i * 7) % 2000); };
  auto heard = [](long long b) { return (b >= 20 && b < 60) || (b >= 80 && b < 90) || b == 100; };

  std::string error;
  const Clock::time_point epoch = Clock::now();
  auto r = vgaterm::record::StartRecorder(path, epoch, 0, Font(), error);
  ASSERT_TRUE(r) << error;
  // `frames` frames from the track's sample `from` (a multiple of 48, a millisecond) on.
  auto hand_at = [&](long long from, int frames) {
    std::vector<std::int16_t> pcm;
    for (long long i = from; i < from + frames; ++i) {
      pcm.push_back(value(i));
      pcm.push_back(static_cast<std::int16_t>(-value(i)));
    }
    r->Audio(pcm.data(), static_cast<std::size_t>(frames), 48000, 2,
             epoch + std::chrono::milliseconds(from / 48));
  };
  auto hand = [&](long long b, int frames) { hand_at(b * kBlock, frames); };
  hand_at(-kBlock / 2, kBlock);
  const vga::State screen = Picture(0);
  long long next_block = 0;
  for (long long k = 6; k < kRefreshes; k += 7) {
    r->Frames(epoch + k * kRefresh, screen, /*ended=*/false);
    if (k == 55) {
      for (long long b = kEarly; b < kEarly + 10; ++b) hand(b, kBlock);
    }
    // What was heard during the burst, late by up to seven refreshes.
    for (; (next_block + 1) * 10 <= (k + 1) * 1000 / 70; ++next_block) {
      if (heard(next_block) && next_block != kTooLate && next_block < kEarly) {
        hand(next_block, kBlock);
      }
      if (next_block == kClick) hand(kClick, 48000 / 70);
    }
  }
  hand(kTooLate, kBlock);  // a second late: its part was written half a second ago
  r->Close();
  ASSERT_EQ(r->Wait(), "");
  EXPECT_NEAR(r->sound_late_s(), 0.01, 1e-9);
  EXPECT_EQ(r->sound_dropped_s(), 0);

  recordtest::Sound s;
  ASSERT_TRUE(recordtest::DecodeAudio(path, s, error)) << error;
  ASSERT_EQ(s.frames(), kRefreshes * 48000 / 70);
  long long wrong = 0;
  for (long long i = 0; i < s.frames(); ++i) {
    const long long b = i / kBlock;
    const bool click = i >= kClick * kBlock && i < kClick * kBlock + 48000 / 70;
    const bool loud = (heard(b) && b != kTooLate) || click || i < kBlock / 2;
    const std::int16_t want = loud ? value(i) : 0;
    if (s.samples[2 * i] != want || s.samples[2 * i + 1] != -want) {
      if (wrong++ < 5) ADD_FAILURE() << "sample " << i << ": " << s.samples[2 * i];
    }
  }
  EXPECT_EQ(wrong, 0);
}

// With room for one screen, screens handed over faster than they are encoded are dropped: their
// refreshes show the screen before, the file still has a frame for every refresh, and the
// count says how many.
TEST(Recorder, ScreensWithoutRoomAreDroppedAndCounted) {
  support::ScratchDir dir("record");
  Feed f{.path = dir / "x.mkv", .options = {.queue = 1}};
  std::vector<std::uint32_t> colour;
  for (int k = 0; k < 100; ++k) {
    vga::State s;
    vga::SetMode(s, vga::kPictureMode);
    s.dac[0] = {static_cast<std::uint8_t>(k % 64), static_cast<std::uint8_t>(k / 64), 7};
    s.version = static_cast<std::uint64_t>(k) + 1;
    colour.push_back(std::uint32_t{machine::Expand6(s.dac[0].r)} << 16 |
                     std::uint32_t{machine::Expand6(s.dac[0].g)} << 8 | machine::Expand6(7));
    f.screens.push_back(s);
  }
  const Recorded r = Record(f);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.frames, 100);
  EXPECT_GT(r.dropped, 0);

  // Each frame is one screen, in order, never a later one; the refreshes that do not show their
  // own screen are the dropped ones.
  long long decoded = 0, shown_before = 0, last = -1;
  std::string error;
  ASSERT_TRUE(recordtest::DecodeVideo(
      f.path,
      [&](long long i, int, int, const std::vector<std::uint32_t>& rgb) {
        ++decoded;
        const auto at = std::find(colour.begin(), colour.end(), rgb[0]);
        ASSERT_NE(at, colour.end()) << "frame " << i;
        const long long k = at - colour.begin();
        EXPECT_TRUE(
            std::all_of(rgb.begin(), rgb.end(), [&](std::uint32_t p) { return p == rgb[0]; }));
        EXPECT_LE(k, i);
        EXPECT_GE(k, last);
        last = k;
        shown_before += k != i;
      },
      error))
      << error;
  EXPECT_EQ(decoded, 100);
  EXPECT_EQ(shown_before, r.dropped);
}

TEST(Recorder, Mp4HasH264AndAacOfTheSameLength) {
  support::ScratchDir dir("record");
  Feed f{.path = dir / "x.mp4"};
  for (int k = 0; k < 210; ++k) f.screens.push_back(k < 105 ? Picture(k) : Text());
  const Recorded r = Record(f);
  ASSERT_EQ(r.error, "");
  recordtest::Media m;
  std::string error;
  ASSERT_TRUE(recordtest::ProbeRecording(f.path, m, error)) << error;
  const recordtest::Stream *v = m.Find("video"), *a = m.Find("audio");
  EXPECT_EQ(v->codec, "h264");
  EXPECT_EQ(v->pixel_format, "yuv420p");
  EXPECT_EQ(v->width, kW);
  EXPECT_EQ(v->height, kH);
  EXPECT_EQ(v->packets, 210);
  EXPECT_NEAR(v->duration_s, 3.0, 1e-3);
  EXPECT_EQ(a->codec, "aac");
  EXPECT_EQ(a->sample_rate, 48000);
  EXPECT_EQ(a->channels, 2);
  EXPECT_NEAR(a->duration_s, 3.0, 2 * 1024.0 / 48000);  // AAC ends on a whole frame of its own

  // Lossy, but the text's last frame is near the rendered one.
  std::vector<std::uint32_t> last;
  ASSERT_TRUE(recordtest::DecodeVideo(
      f.path, [&](long long, int, int, const std::vector<std::uint32_t>& rgb) { last = rgb; },
      error));
  vga::Frame native;
  vga::Render(Text(), Font(), BlinkOn(209), CursorOn(209), native);
  const std::vector<std::uint32_t> want = Shown(native);
  ASSERT_EQ(last.size(), want.size());
  double se = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    for (int sh = 0; sh < 24; sh += 8) {
      const double d = double((last[i] >> sh) & 255) - double((want[i] >> sh) & 255);
      se += d * d;
    }
  }
  const double psnr = 10 * std::log10(255.0 * 255.0 / (se / (3.0 * want.size())));
  EXPECT_GT(psnr, 30) << "dB";
}

// The colours as BT.709 in limited range gives them (Rec. ITU-R BT.709 and its 8-bit quantisation),
// solid and as the upscaled pictures the recorder converts; each chroma sample averages its 2x2.
TEST(Yuv, Bt709LimitedRangeWithAveragedChroma) {
  struct Case {
    std::uint32_t rgb;
    int y, u, v;
  };
  const Case cases[] = {
      {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
      {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118},  {0x808080, 126, 128, 128},
  };
  constexpr int w = 12, h = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
    // Left half the colour, right half black, the rows of the top half repeated (as a scaled
    // picture's are) and the bottom half each its own.
    std::vector<std::uint32_t> rgb(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        rgb[y * w + x] = x < w / 2 ? 0xFF000000u | c.rgb : 0xFF000000u | (y >= h / 2 ? y : 0);
    std::vector<std::uint8_t> Y(w * h), U(w * h / 4), V(w * h / 4);
    vgaterm::record::ToYuv420(rgb.data(), w, h, w, {Y.data(), U.data(), V.data(), w, w / 2, w / 2});
    for (int y = 0; y < h; ++y) {
      EXPECT_NEAR(Y[y * w + 1], c.y, 1) << "row " << y;
      EXPECT_NEAR(Y[y * w + w - 1], 16, 1) << "row " << y;
    }
    for (int cy = 0; cy < h / 2; ++cy) {
      EXPECT_NEAR(U[cy * w / 2], c.u, 1) << "chroma row " << cy;
      EXPECT_NEAR(V[cy * w / 2], c.v, 1) << "chroma row " << cy;
    }
    // A 2x2 block of the colour and black in a checker: half the colour's chroma.
    std::vector<std::uint32_t> checker = {0xFF000000u | c.rgb, 0xFF000000u, 0xFF000000u,
                                          0xFF000000u | c.rgb};
    std::uint8_t y4[4], u1, v1;
    vgaterm::record::ToYuv420(checker.data(), 2, 2, 2, {y4, &u1, &v1, 2, 1, 1});
    EXPECT_NEAR(u1, (c.u + 128) / 2.0, 1);
    EXPECT_NEAR(v1, (c.v + 128) / 2.0, 1);
  }
}

// Every sample of a noisy frame, some of its rows repeated, within one of BT.709 worked out in
// floating point: Y' from each pixel, Cb and Cr from each 2x2 block's mean.
TEST(Yuv, EverySampleOfANoisyFrame) {
  constexpr int w = 966, h = 40;  // not a multiple of 8 or 16, nor of anything a loop may take
  std::mt19937 rng(3);
  std::vector<std::uint32_t> px(w * h);
  for (auto& p : px) p = 0xFF000000u | (rng() & 0xFFFFFF);
  for (int y : {1, 2, 3, 9, 20, 21}) std::copy_n(&px[(y - 1) * w], w, &px[y * w]);
  std::vector<std::uint8_t> Y(w * h), U(w * h / 4), V(w * h / 4);
  vgaterm::record::ToYuv420(px.data(), w, h, w, {Y.data(), U.data(), V.data(), w, w / 2, w / 2});
  auto c = [](std::uint32_t p, int shift) { return ((p >> shift) & 255) / 255.0; };
  long long off = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = px[y * w + x];
      const double luma = 16 + 219 * (0.2126 * c(p, 16) + 0.7152 * c(p, 8) + 0.0722 * c(p, 0));
      off += std::abs(std::lround(luma) - Y[y * w + x]) > 1;
    }
  }
  for (int cy = 0; cy < h / 2; ++cy) {
    for (int cx = 0; cx < w / 2; ++cx) {
      double r = 0, g = 0, b = 0;
      for (int i = 0; i < 4; ++i) {
        const std::uint32_t p = px[(2 * cy + i / 2) * w + 2 * cx + i % 2];
        r += c(p, 16) / 4, g += c(p, 8) / 4, b += c(p, 0) / 4;
      }
      const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      off += std::abs(std::lround(128 + 224 * (b - luma) / 1.8556) - U[cy * w / 2 + cx]) > 1;
      off += std::abs(std::lround(128 + 224 * (r - luma) / 1.5748) - V[cy * w / 2 + cx]) > 1;
    }
  }
  EXPECT_EQ(off, 0) << "samples more than one off";
}

}  // namespace
