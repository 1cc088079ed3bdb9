// Scaling a picture to the terminal's pixels (by area or nearest) and the 256-colour entry nearest
// a colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/terminal/termout.h"

namespace {

using vgaterm::term::Sampling;
using vgaterm::term::ScalePicture;

TEST(TermScale, SmallPicturesAveragedByArea) {
  struct Case {
    const char* what;
    int sw, sh;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
    int w, h;
    std::vector<std::uint32_t> area, nearest;
  };
  const std::uint32_t kBlack = 0, kWhite = 0xFFFFFF;
  const Case cases[] = {
      {"a 2x2 checker of two colours is their mean", 2, 2, {0, 1, 1, 0},
       {0x102030, 0x305070}, 1, 1, {0x203850}, {0x102030}},
      {"a one-pixel line nearest sampling misses still shows, a quarter strong", 4, 4,
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {kBlack, kWhite}, 1, 1, {0x404040},
       {kBlack}},
      {"a one-pixel row likewise", 4, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
       {kBlack, kWhite}, 1, 1, {0x404040}, {kBlack}},
      // Each output pixel covers one and a half: the middle pixel is half in each.
      {"edges covered by half, across", 3, 1, {0, 1, 2}, {kBlack, 0x5A5A5A, 0xB4B4B4}, 2, 1,
       {0x1E1E1E, 0x969696}, {kBlack, 0xB4B4B4}},
      {"edges covered by half, down", 1, 3, {0, 1, 2}, {kBlack, 0x5A5A5A, 0xB4B4B4}, 1, 2,
       {0x1E1E1E, 0x969696}, {kBlack, 0xB4B4B4}},
      // A quarter of the centre pixel in each of the four, out of 2.25 pixels: 255 / 9.
      {"a centre pixel shared by four", 3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, {kBlack, kWhite}, 2,
       2, {0x1C1C1C, 0x1C1C1C, 0x1C1C1C, 0x1C1C1C}, {kBlack, kBlack, kBlack, kBlack}},
      {"larger: the middle pixel straddles the edge", 2, 1, {0, 1}, {kBlack, 0x646464}, 3, 1,
       {kBlack, 0x323232, 0x646464}, {kBlack, 0x646464, 0x646464}},
      {"a mean is rounded, not cut: half a step is a step", 2, 1, {0, 1}, {kBlack, 0x010203}, 1,
       1, {0x010102}, {0x010203}},
      {"the same size: every pixel as it is", 2, 2, {0, 1, 2, 3},
       {0x010203, 0x405060, 0x708090, 0xA0B0C0}, 2, 2,
       {0x010203, 0x405060, 0x708090, 0xA0B0C0}, {0x010203, 0x405060, 0x708090, 0xA0B0C0}},
  };
  for (const Case& c : cases) {
    std::uint32_t palette[256] = {};
    std::copy(c.palette.begin(), c.palette.end(), palette);
    std::vector<std::uint32_t> got;
    ScalePicture(c.pixels.data(), c.sw, c.sh, palette, c.w, c.h, Sampling::kArea, got);
    EXPECT_EQ(got, c.area) << c.what;
    ScalePicture(c.pixels.data(), c.sw, c.sh, palette, c.w, c.h, Sampling::kNearest, got);
    EXPECT_EQ(got, c.nearest) << c.what << ", nearest";
  }
}

TEST(TermColours, Nearest256) {
  struct Case {
    std::uint8_t r, g, b;
    int want;
  };
  for (const Case& c : {Case{0, 0, 0, 16}, Case{255, 255, 255, 231}, Case{255, 0, 0, 196},
                        Case{0, 255, 0, 46}, Case{0, 0, 255, 21}, Case{95, 135, 175, 67},
                        Case{128, 128, 128, 244}, Case{8, 8, 8, 232}, Case{238, 238, 238, 255},
                        Case{100, 0, 0, 52}}) {
    EXPECT_EQ(vgaterm::term::Nearest256(c.r, c.g, c.b), c.want) << +c.r << "," << +c.g << ","
                                                                << +c.b;
  }
}

}  // namespace
