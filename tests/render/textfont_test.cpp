// The text modes' font: the IBM VGA ROM font rasterised with FreeType, glyph by glyph the same as
// Pillow draws it; the console font's ninth-column rule; how it differs from the console font;
// the fallback from one to the other and the message when neither loads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "machine/textfont.h"
#include "tests/support/rom_raster.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<machine::TextFont> Rom() {
  auto font = std::make_unique<machine::TextFont>();
  std::string error;
  EXPECT_TRUE(machine::LoadRomFont(machine::DefaultRomFontPath(), *font, error)) << error;
  return font;
}

std::unique_ptr<machine::TextFont> ConsoleWithNinthColumn() {
  machine::Font f8;
  std::string error;
  EXPECT_TRUE(machine::LoadFont(machine::DefaultFontPath(), f8, error, 16)) << error;
  return std::make_unique<machine::TextFont>(machine::WithNinthColumn(f8));
}

TEST(RomFont, EveryGlyphIsPillowsRaster) {
  const auto ours = Rom();
  support::RomRaster theirs;
  std::string error;
  ASSERT_TRUE(support::PillowRaster(machine::DefaultRomFontPath(), theirs, error)) << error;
  int differ = 0;
  for (int g = 0; g < 256; ++g) {
    if (std::memcmp(ours->glyphs[g], theirs.glyphs[g], sizeof theirs.glyphs[g]) == 0) continue;
    if (++differ <= 5) {
      ADD_FAILURE() << "glyph " << g << " differs; ours:\n"
                    << support::GlyphPicture(ours->glyphs[g]) << "Pillow's:\n"
                    << support::GlyphPicture(theirs.glyphs[g]);
    }
  }
  EXPECT_EQ(differ, 0);
  // Landmarks: the full block fills all nine columns, the space none, the horizontal line
  // reaches the ninth column and the letter A does not.
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(ours->glyphs[0xDB][y], 0x1FF) << y;
    EXPECT_EQ(ours->glyphs[' '][y], 0) << y;
    EXPECT_EQ(ours->glyphs['A'][y] & 1, 0) << y;
  }
  bool full_row = false;
  for (int y = 0; y < 16; ++y) full_row |= ours->glyphs[0xC4][y] == 0x1FF;
  EXPECT_TRUE(full_row);
}

// The ROM font and console-data's default8x16 (with the ninth-column rule) draw all but 15
// glyphs alike: the ROM's longer '-', its dotted '0', its '@', and twelve of the Greek letters
// and symbols from E0h to F4h.
TEST(RomFont, DiffersFromTheConsoleFontInFifteenGlyphs) {
  const auto rom = Rom();
  const auto console = ConsoleWithNinthColumn();
  std::string differ;
  for (int g = 0; g < 256; ++g) {
    if (std::memcmp(rom->glyphs[g], console->glyphs[g], sizeof rom->glyphs[g]) != 0) {
      differ += static_cast<char>(g);
    }
  }
  EXPECT_EQ(differ, "-0@\xE0\xE2\xE3\xE4\xE5\xE7\xE8\xE9\xEA\xED\xEE\xF4");
}

TEST(TextFont, NinthColumnRepeatsTheEighthOnlyForLineDrawing) {
  machine::Font f8;
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < 16; ++y) f8.glyphs[g][y] = static_cast<std::uint8_t>(y % 2 ? 0x01 : 0xFE);
  f8.height = 16;
  const machine::TextFont t = machine::WithNinthColumn(f8);
  for (int g = 0; g < 256; ++g) {
    const bool line = g >= 0xC0 && g <= 0xDF;
    EXPECT_EQ(t.glyphs[g][1], line ? 0x003 : 0x002) << g;  // eighth column set
    EXPECT_EQ(t.glyphs[g][0], 0x1FC) << g;                 // eighth column clear
  }
}

TEST(RomFont, Refusals) {
  support::ScratchDir dir("textfont_test");
  support::WriteFile(dir / "text.ttf", "not a font at all");
  struct Refusal {
    std::string path, says;
  };
  const Refusal cases[] = {
      {dir / "missing.ttf", "No such file or directory"},
      {dir / "text.ttf", "not a font"},
      // fonts-pc's other faces: the VGA's 8-dot font, and the MDA's 9x14.
      {"/usr/share/fonts/pc/Px_IBM_VGA8.ttf", "not 9 pixels wide"},
      {"/usr/share/fonts/pc/Px_IBM_MDA.ttf", "not 16 pixels high"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.path);
    auto font = std::make_unique<machine::TextFont>();
    font->glyphs[65][3] = 0x155;
    std::string error;
    EXPECT_FALSE(machine::LoadRomFont(c.path, *font, error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(font->glyphs[65][3], 0x155) << "the font is left as it was";
  }
}

TEST(TextFont, FallsBackToTheConsoleFontAndSaysWhyWhenNeitherLoads) {
  support::ScratchDir dir("textfont_test");
  support::WriteFile(dir / "broken.ttf", "not a font");
  const auto rom = Rom();
  const auto console = ConsoleWithNinthColumn();
  struct Case {
    const char* what;
    machine::TextFontFiles files;
    bool loads;
    const machine::TextFont* want;
    bool note;
  };
  const std::string missing = dir / "missing.ttf", broken = dir / "broken.ttf";
  const Case cases[] = {
      {"the ROM font", {}, true, rom.get(), false},
      {"ROM font missing: the console font, quietly", {missing, machine::DefaultFontPath()}, true,
       console.get(), false},
      {"ROM font unreadable: the console font, with a note", {broken, machine::DefaultFontPath()},
       true, console.get(), true},
      {"neither", {missing, dir / "missing.psf"}, false, nullptr, false},
      {"none given", {"", ""}, false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto font = std::make_unique<machine::TextFont>();
    std::string error, note;
    machine::TextFontSource source{};
    const bool ok = machine::LoadTextFont(c.files, *font, error, note, &source);
    ASSERT_EQ(ok, c.loads) << error;
    EXPECT_EQ(!note.empty(), c.note) << note;
    if (ok) {
      EXPECT_EQ(source, c.want == rom.get() ? machine::TextFontSource::kRom
                                            : machine::TextFontSource::kConsole);
      EXPECT_EQ(std::memcmp(font->glyphs, c.want->glyphs, sizeof font->glyphs), 0);
      if (c.note) {
        EXPECT_NE(note.find(broken), std::string::npos) << note;
        EXPECT_NE(note.find(machine::DefaultFontPath()), std::string::npos) << note;
      }
      continue;
    }
    // Both files named, and the package that has the ROM font.
    EXPECT_NE(error.find("fonts-pc"), std::string::npos) << error;
    if (!c.files.rom.empty()) {
      EXPECT_NE(error.find(c.files.rom), std::string::npos) << error;
      EXPECT_NE(error.find(c.files.console), std::string::npos) << error;
    }
  }
}

}  // namespace
