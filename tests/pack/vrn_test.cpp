// The picture encoder against two readers: the project's own strict one and Pillow's PCX reader.
#include "pack/vrn.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/pack/util.h"

namespace {

using pack::Canvas;

struct Fixture {
  const char* name;
  std::function<void(Canvas&)> draw;
};

void SomePalette(Canvas& c) {
  for (int k = 0; k < 256; ++k)
    c.palette[k] = {std::uint8_t(k & 63), std::uint8_t((k * 7) & 63), std::uint8_t(63 - (k & 63))};
}

const Fixture kFixtures[] = {
    {"flat", [](Canvas& c) { c.pixels.fill(17); }},
    {"every index, high ones alone",
     [](Canvas& c) {
       for (int i = 0; i < pack::kWidth * 120; ++i) c.pixels[i] = std::uint8_t(i * 7);
     }},
    {"runs around 63 and at row ends",
     [](Canvas& c) {
       // Row y holds a run of y+1 pixels of 200 then a run of 250: lengths pass 63, 64, 126
       // and both runs touch a row end somewhere.
       for (int y = 0; y < pack::kHeight; ++y)
         for (int x = 0; x < pack::kWidth; ++x) c.At(x, y) = x <= y ? 200 : 250;
     }},
    {"noise in half the picture",
     [](Canvas& c) {
       std::uint32_t s = 1;
       for (int y = 0; y < 100; ++y)
         for (int x = 0; x < pack::kWidth; ++x) {
           s = s * 1664525u + 1013904223u;
           c.At(x, y) = std::uint8_t(s >> 24);
         }
     }},
};

TEST(Vrn, RoundTripsThroughBothReaders) {
  support::ScratchDir dir("packtest");
  std::vector<Canvas> canvases;
  std::vector<std::string> files;
  for (const Fixture& f : kFixtures) {
    Canvas c;
    SomePalette(c);
    f.draw(c);
    std::vector<std::uint8_t> bytes = pack::EncodeVrn(c);
    ASSERT_LE(bytes.size(), pack::kMaxVrnBytes) << f.name;
    files.push_back(dir / (std::to_string(files.size()) + ".vrn"));
    support::WriteBytes(files.back(), bytes);
    canvases.push_back(c);

    Canvas back;
    std::string error;
    ASSERT_TRUE(pack::DecodeVrn(bytes, back, error)) << f.name << ": " << error;
    EXPECT_EQ(back.pixels, c.pixels) << f.name;
    for (int k = 0; k < 256; ++k) {
      EXPECT_EQ(back.palette[k].r, c.palette[k].r) << f.name << " colour " << k;
      EXPECT_EQ(back.palette[k].g, c.palette[k].g) << f.name << " colour " << k;
      EXPECT_EQ(back.palette[k].b, c.palette[k].b) << f.name << " colour " << k;
    }
  }
  std::vector<packtest::Decoded> pil = packtest::PillowDecode("pcx", files, dir);
  for (std::size_t i = 0; i < canvases.size(); ++i) {
    SCOPED_TRACE(kFixtures[i].name);
    EXPECT_EQ(pil[i].width, 320);
    EXPECT_EQ(pil[i].height, 200);
    EXPECT_TRUE(std::equal(pil[i].pixels.begin(), pil[i].pixels.end(), canvases[i].pixels.begin(),
                           canvases[i].pixels.end()));
    for (int k = 0; k < 256 && pil[i].palette.size() == 768; ++k) {
      EXPECT_EQ(pil[i].palette[3 * k], canvases[i].palette[k].r << 2);
      EXPECT_EQ(pil[i].palette[3 * k + 1], canvases[i].palette[k].g << 2);
      EXPECT_EQ(pil[i].palette[3 * k + 2], canvases[i].palette[k].b << 2);
    }
  }
}

TEST(Vrn, HeaderAndRunBytes) {
  Canvas c;
  c.palette[1] = {63, 32, 1};
  // Row 0: 5, two of 200, 7, a lone 192, then 315 zeros (63 x 5).
  c.At(0, 0) = 5;
  c.At(1, 0) = 200;
  c.At(2, 0) = 200;
  c.At(3, 0) = 7;
  c.At(4, 0) = 192;
  std::vector<std::uint8_t> f = pack::EncodeVrn(c);
  EXPECT_EQ(f[0], 10);
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[3], 8);
  for (int at : {4, 5, 6, 7}) EXPECT_EQ(f[at], 0) << "Xmin/Ymin byte " << at;
  EXPECT_EQ(f[8] | f[9] << 8, 319);
  EXPECT_EQ(f[10] | f[11] << 8, 199);
  EXPECT_EQ(f[65], 1);                 // planes
  EXPECT_EQ(f[66] | f[67] << 8, 320);  // bytes per line
  const std::vector<std::uint8_t> row0 = {5,    0xC2, 200,  7, 0xC1, 192, 0xFF, 0,
                                          0xFF, 0,    0xFF, 0, 0xFF, 0,   0xFF, 0};
  EXPECT_TRUE(std::equal(row0.begin(), row0.end(), f.begin() + 128));
  std::size_t pal = f.size() - 768;
  EXPECT_EQ(f[pal - 1], 12);
  EXPECT_EQ(f[pal + 3], 252);
  EXPECT_EQ(f[pal + 4], 128);
  EXPECT_EQ(f[pal + 5], 4);
}

TEST(Vrn, StrictReaderRefusesWhatTheMenuCannotShow) {
  Canvas c;
  std::vector<std::uint8_t> good = pack::EncodeVrn(c);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"too short", [](auto& f) { f.resize(500); }},
      {"too long", [](auto& f) { f.insert(f.begin() + 128, 70000, 0x00); }},
      {"wrong width", [](auto& f) { f[8] = 0x3E; }},
      {"pixels end early", [](auto& f) { f.erase(f.begin() + 128, f.begin() + 400); }},
      {"run crosses a row",
       [](auto& f) {
         f[138] = 0xC6;  // row 0's last run of 5 made 6: one pixel into row 1
       }},
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> f = good;
    k.spoil(f);
    Canvas out;
    std::string error;
    EXPECT_FALSE(pack::DecodeVrn(f, out, error)) << k.what;
    EXPECT_FALSE(error.empty()) << k.what;
  }
}

}  // namespace
