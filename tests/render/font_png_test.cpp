// Font loading (PSF1, PSF2, gzip; the ROM font through FreeType, the fallback to the console
// font) and PNG output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/textfont.h"
#include "pc/adapter/render.h"
#include "tests/support/files.h"
#include "tests/support/png.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Psf1(int mode, int charsize, int glyphs) {
  std::vector<std::uint8_t> d = {0x36, 0x04, static_cast<std::uint8_t>(mode),
                                 static_cast<std::uint8_t>(charsize)};
  for (int g = 0; g < glyphs; ++g)
    for (int r = 0; r < charsize; ++r) d.push_back(static_cast<std::uint8_t>(g ^ r));
  return d;
}

void Put32(std::vector<std::uint8_t>& d, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> Psf2(std::uint32_t count, std::uint32_t height, std::uint32_t width,
                               std::uint32_t headersize = 32) {
  std::vector<std::uint8_t> d = {0x72, 0xb5, 0x4a, 0x86};
  const std::uint32_t charsize = height * ((width + 7) / 8);
  Put32(d, 0);
  Put32(d, headersize);
  Put32(d, 0);
  Put32(d, count);
  Put32(d, charsize);
  Put32(d, height);
  Put32(d, width);
  d.resize(headersize, 0);
  for (std::uint32_t g = 0; g < count; ++g)
    for (std::uint32_t r = 0; r < charsize; ++r) d.push_back(static_cast<std::uint8_t>(g ^ r));
  return d;
}

void WriteFont(const fs::path& p, const std::vector<std::uint8_t>& d, bool gzip) {
  if (gzip) {
    gzFile f = gzopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, d.data(), static_cast<unsigned>(d.size())), static_cast<int>(d.size()));
    gzclose(f);
  } else {
    ASSERT_TRUE(support::WriteBytes(p, d));
  }
}

TEST(Font, LoadsTheSystemVgaFont) {
  machine::Font font;
  std::string error;
  ASSERT_TRUE(machine::LoadFont(machine::DefaultFontPath(), font, error, 16)) << error;
  // CP437 order: 0xDB is the full block, space is empty.
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(font.glyphs[0xDB][y], 0xFF) << y;
    EXPECT_EQ(font.glyphs[0x20][y], 0x00) << y;
  }
  // 0xC4 is the horizontal line: a full row, reaching the eighth column.
  bool full_row = false;
  for (int y = 0; y < 16; ++y) full_row |= font.glyphs[0xC4][y] == 0xFF;
  EXPECT_TRUE(full_row);
}

TEST(Font, Formats) {
  struct FontCase {
    const char* name;
    std::vector<std::uint8_t> data;
    bool gzip;
    const char* error;  // nullptr: loads, glyph g row r is g ^ r
  };
  std::vector<std::uint8_t> truncated = Psf1(0, 16, 256);
  truncated.resize(truncated.size() - 1);
  const FontCase cases[] = {
      {"psf1", Psf1(0, 16, 256), false, nullptr},
      {"psf1 with 512 glyphs", Psf1(1, 16, 512), false, nullptr},
      {"psf1 gzip", Psf1(0, 16, 256), true, nullptr},
      {"psf2", Psf2(256, 16, 8), false, nullptr},
      {"psf2 with a longer header", Psf2(512, 16, 8, 40), true, nullptr},
      {"psf1 8x14", Psf1(0, 14, 256), false, "not 8x16"},
      {"psf2 9 wide", Psf2(256, 16, 9), false, "not 8x16"},
      {"psf2 too few glyphs", Psf2(128, 16, 8), false, "fewer than 256"},
      {"truncated", truncated, false, "truncated"},
      {"not a font", {'h', 'e', 'l', 'l', 'o'}, false, "not a PSF font"},
      {"empty", {}, false, "not a PSF font"},
  };
  support::ScratchDir dir("render_test");
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir / "font.psf";
    WriteFont(p, c.data, c.gzip);
    machine::Font font;
    std::string error;
    const bool ok = machine::LoadFont(p, font, error, 16);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find(p.string()), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    for (int g = 0; g < 256; ++g)
      for (int r = 0; r < 16; ++r) ASSERT_EQ(font.glyphs[g][r], g ^ r) << g << "," << r;
  }
}

TEST(Font, MissingFile) {
  machine::Font font;
  std::string error;
  EXPECT_FALSE(machine::LoadFont("/nonexistent/font.psf", font, error, 16));
  EXPECT_NE(error.find("/nonexistent/font.psf"), std::string::npos) << error;
}

TEST(Png, RoundTrip) {
  support::ScratchDir dir("render_test");
  vga::Frame f;
  f.width = 37;
  f.height = 5;
  for (int i = 0; i < f.width * f.height; ++i)
    f.pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u & 0xFFFFFF));
  const std::string path = dir / "shot.png";
  std::string error;
  ASSERT_TRUE(vga::SavePng(path, f, error)) << error;
  support::Image back;
  ASSERT_TRUE(support::ReadPng(path, back));
  ASSERT_EQ(back.width, f.width);
  ASSERT_EQ(back.height, f.height);
  for (int i = 0; i < f.width * f.height; ++i) {
    ASSERT_EQ(0xFF000000u | back.Rgb(i % f.width, i / f.width), f.pixels[i]) << "pixel " << i;
  }
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(Png, Errors) {
  support::ScratchDir dir("render_test");
  vga::Frame f;
  f.width = 2;
  f.height = 2;
  f.pixels.assign(4, 0xFFFFFFFF);
  std::string error;
  const std::string bad_dir = dir / "missing/shot.png";
  EXPECT_FALSE(vga::SavePng(bad_dir, f, error));
  EXPECT_NE(error.find(bad_dir), std::string::npos) << error;

  vga::Frame empty;
  error.clear();
  const std::string path = dir / "empty.png";
  EXPECT_FALSE(vga::SavePng(path, empty, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is left behind";
}

}  // namespace
