// Pictures as kitty and sixel images, decoded back: the kitty image whole through the DAC, the
// sixel image scaled to the monitor's shape, and smaller than the picture in 256 colours.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/terminal/termout.h"
#include "tests/support/pattern.h"
#include "tests/termout/helpers.h"

namespace {

using namespace termout;

// The picture's pixel under the centre of terminal pixel (x, y) of a w x h image.
std::uint8_t Sample(const vga::State& s, int x, int y, int w, int h) {
  const int sx = (2 * x + 1) * vga::kWidth / (2 * w), sy = (2 * y + 1) * vga::kHeight / (2 * h);
  return s.pixels[sy * vga::kWidth + sx];
}

std::vector<std::uint8_t> Base64Decode(const std::string& in) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : in) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else continue;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST(TermKitty, ThePictureTravelsWholeThroughTheDac) {
  static vga::State s;
  support::pattern::Fill(s);
  Screen screen(Caps{Graphics::kKitty, true, false});
  std::string out;
  screen.Draw(s, Size{100, 30, 1000, 600}, out);
  std::string control, payload;
  for (std::size_t pos = 0; (pos = out.find("\x1b_G", pos)) != std::string::npos;) {
    const std::size_t end = out.find("\x1b\\", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string body = out.substr(pos + 3, end - pos - 3);
    const std::size_t semi = body.find(';');
    if (control.empty()) control = body.substr(0, semi);
    payload += body.substr(semi + 1);
    pos = end;
  }
  for (const char* key : {"a=T", "f=24", "s=320", "v=200", "o=z", "i=1"}) {
    EXPECT_NE(control.find(key), std::string::npos) << key << " in " << control;
  }
  // 10x20-pixel cells: the largest 4:3 in 100x30 cells is 800x600 pixels, 80x30 cells.
  EXPECT_NE(control.find("c=80,r=30"), std::string::npos) << control;
  const std::vector<std::uint8_t> z = Base64Decode(payload);
  std::vector<std::uint8_t> rgb(320 * 200 * 3);
  uLongf len = rgb.size();
  ASSERT_EQ(uncompress(rgb.data(), &len, z.data(), z.size()), Z_OK);
  ASSERT_EQ(len, rgb.size());
  for (int i = 0; i < 320 * 200; ++i) {
    const std::uint32_t want = Rgb(s.dac[s.pixels[i]]);
    const std::uint32_t got = (rgb[i * 3] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
    ASSERT_EQ(got, want) << "pixel " << i;
  }
  std::string again;
  screen.Draw(s, Size{100, 30, 1000, 600}, again);
  EXPECT_EQ(again, "") << "unchanged picture sent again";
}

// A sixel image's pixels as colour registers, and the registers' colours in percent.
struct Sixel {
  int width = 0, height = 0;
  std::vector<int> pixels;
  int reg[256][3] = {};
};

Sixel DecodeSixel(const std::string& out) {
  Sixel img;
  const std::size_t q = out.find('q', out.find("\x1bP"));
  std::size_t i = q + 1;
  auto number = [&] {
    int v = 0;
    while (i < out.size() && out[i] >= '0' && out[i] <= '9') v = v * 10 + (out[i++] - '0');
    return v;
  };
  int x = 0, band = 0, colour = 0;
  while (i < out.size() && out[i] != '\x1b') {
    const char c = out[i++];
    if (c == '"') {
      number(), ++i, number(), ++i;
      img.width = number();
      ++i;
      img.height = number();
      img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, -1);
    } else if (c == '#') {
      colour = number();
      if (i < out.size() && out[i] == ';') {
        ++i, number(), ++i;
        for (int k = 0; k < 3; ++k) {
          img.reg[colour][k] = number();
          if (k < 2) ++i;
        }
      }
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      band += 6;
    } else {
      int run = 1;
      char ch = c;
      if (c == '!') {
        run = number();
        ch = out[i++];
      }
      for (int k = 0; k < run; ++k, ++x) {
        for (int b = 0; b < 6; ++b) {
          if (((ch - 63) >> b) & 1 && band + b < img.height && x < img.width)
            img.pixels[(band + b) * img.width + x] = colour;
        }
      }
    }
  }
  return img;
}

// The test pattern put in `s` and drawn as sixels in a terminal of `size`, decoded.
Sixel PatternAsSixels(vga::State& s, Size size) {
  support::pattern::Fill(s);
  Screen screen(Caps{Graphics::kSixel, true, false});
  std::string out;
  screen.Draw(s, size, out);
  return DecodeSixel(out);
}

TEST(TermSixel, EveryPixelScaledToTheMonitorsShape) {
  static vga::State s;
  const Sixel img = PatternAsSixels(s, Size{80, 25, 640, 400});
  // 8x16 cells, a row kept free at the bottom: 24 rows of 16 are 384 pixels high, 512 wide.
  ASSERT_EQ(img.width, 512);
  ASSERT_EQ(img.height, 384);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t want = Sample(s, x, y, img.width, img.height);
      ASSERT_EQ(img.pixels[y * img.width + x], want) << x << "," << y;
    }
  }
  for (int i = 0; i < 256; ++i) {
    EXPECT_NEAR(img.reg[i][0], s.dac[i].r * 100.0 / 63, 0.51) << i;
    EXPECT_NEAR(img.reg[i][2], s.dac[i].b * 100.0 / 63, 0.51) << i;
  }
}

// In a terminal of small cells the sixel picture is smaller than the adapter's: each of its pixels
// the mean of the picture's under it, in the register of the mean's 256-colour entry, the
// registers holding those entries' colours.
TEST(TermSixel, SmallerThanThePictureEachPixelIsTheMeanIn256Colours) {
  static vga::State s;
  const Sixel img = PatternAsSixels(s, Size{80, 25, 320, 200});
  // 4x8 cells, a row kept free: 24 rows of 8 are 192 pixels high, 256 wide.
  ASSERT_EQ(img.width, 256);
  ASSERT_EQ(img.height, 192);
  const std::vector<std::uint32_t> palette = Palette(s);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const std::uint32_t mean = AreaMean(s.pixels.data(), vga::kWidth, vga::kHeight,
                                          palette.data(), img.width, img.height, x, y);
      ASSERT_EQ(img.pixels[y * img.width + x], static_cast<int>(Nearest256Of(mean)))
          << x << "," << y;
    }
  }
  std::vector<bool> used(256);
  for (int p : img.pixels) used[p] = true;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    const std::uint32_t rgb = vgaterm::term::Rgb256(i);
    EXPECT_NEAR(img.reg[i][0], (rgb >> 16) * 100.0 / 255, 0.51) << i;
    EXPECT_NEAR(img.reg[i][1], ((rgb >> 8) & 0xFF) * 100.0 / 255, 0.51) << i;
    EXPECT_NEAR(img.reg[i][2], (rgb & 0xFF) * 100.0 / 255, 0.51) << i;
  }
}

}  // namespace
