// vgaterm's text font in real shots: every glyph a program can write, in 80 and 40 columns and
// mode 7, is the ROM font's raster as Pillow draws it, independently of vgaterm's FreeType code;
// without the ROM font, the console font by the ninth-column rule; without either, a message
// that names the package to install, before the program starts; and the build's glyph table of
// the ROM font against the same raster.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machine/romtable.h"
#include "machine/textfont.h"
#include "tests/support/rom_raster.h"
#include "tests/support/files.h"
#include "tests/support/vgaterm.h"

namespace {

// The bytes the console takes as controls: a program cannot write their glyphs.
bool IsControl(int b) { return b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27; }

support::HeadlessResult GlyphShot(const support::ScratchDir& dir, int mode,
                                  const std::vector<std::string>& env = {},
                                  const std::vector<std::string>& options = {}) {
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {PROG_TEXTMODES_EXE, "bios", std::to_string(mode), "glyphs"};
  h.script = "quiet 0.3 10\nkey esc\n";
  h.shot = "glyphs.png";
  h.run.cwd = dir.path();
  h.run.env = env;
  h.options = options;
  return support::RunHeadless(h);
}

// The glyph cells of a shot (grey on black) against `font`: how many glyphs differ.
int GlyphsDiffering(const support::Image& shot, const std::uint16_t (*font)[16]) {
  int differ = 0;
  for (int b = 0; b < 256; ++b) {
    const int row = b / 16, col = 2 * (b % 16);
    const bool control = IsControl(b);
    bool same = true;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 9; ++x) {
        const std::uint32_t px = shot.Rgb(col * 9 + x, row * 16 + y);
        const bool lit = !control && (font[b][y] & (0x100 >> x));
        same &= px == (lit ? 0xAAAAAAu : 0u);
      }
    if (!same && ++differ <= 5) ADD_FAILURE() << "glyph " << b << " differs";
  }
  return differ;
}

TEST(TextFont, EveryGlyphInTheShotsIsTheRomFontsRaster) {
  support::RomRaster pillow;
  std::string error;
  ASSERT_TRUE(support::PillowRaster(machine::DefaultRomFontPath(), pillow, error)) << error;
  for (int mode : {3, 1, 7}) {
    SCOPED_TRACE(mode);
    support::ScratchDir dir("vgaterm_font");
    const auto r = GlyphShot(dir, mode);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no note: the ROM font loads";
    ASSERT_EQ(r.shot.width, mode == 1 ? 360 : 720);
    EXPECT_EQ(GlyphsDiffering(r.shot, pillow.glyphs), 0);
  }
}

// The glyph table the build writes for a build that embeds the font is the same raster.
TEST(TextFont, TheBuildsGlyphTableIsTheRomFontsRaster) {
  support::RomRaster pillow;
  std::string error;
  ASSERT_TRUE(support::PillowRaster(machine::DefaultRomFontPath(), pillow, error)) << error;
  int differ = 0;
  for (int b = 0; b < 256; ++b) {
    bool same = true;
    for (int y = 0; y < 16; ++y) same &= machine::kRomGlyphs.glyphs[b][y] == pillow.glyphs[b][y];
    if (!same && ++differ <= 5) {
      ADD_FAILURE() << "glyph " << b << " differs; the table's\n"
                    << support::GlyphPicture(machine::kRomGlyphs.glyphs[b]) << "Pillow's\n"
                    << support::GlyphPicture(pillow.glyphs[b]);
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(TextFont, WithoutTheRomFontTheConsoleFontByTheNinthColumnRule) {
  machine::Font f8;
  std::string error;
  ASSERT_TRUE(machine::LoadFont(machine::DefaultFontPath(), f8, error, 16)) << error;
  const machine::TextFont console = machine::WithNinthColumn(f8);
  support::ScratchDir dir("vgaterm_font");
  support::WriteFile(dir / "broken.ttf", "not a font");
  struct Case {
    const char* what;
    std::string rom;
    const char* note;  // on stderr, or nullptr for none
  };
  const Case cases[] = {
      {"missing: quietly", dir / "missing.ttf", nullptr},
      {"empty: taken as missing", "", nullptr},
      {"unreadable: said so", dir / "broken.ttf", "broken.ttf: not a font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = GlyphShot(dir, 3, {"VGATERM_ROM_FONT=" + c.rom});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.shot.width, 720);
    EXPECT_EQ(GlyphsDiffering(r.shot, console.glyphs), 0);
    if (c.note) {
      EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(machine::DefaultFontPath()), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// No font at all: one line that names both files and fonts-pc, before the program starts; for
// the window too, which does not say "no window" for it.
TEST(TextFont, NoFontIsSaidAsSuchAndNamesThePackage) {
  support::ScratchDir dir("vgaterm_font");
  const std::vector<std::string> env = {"VGATERM_ROM_FONT=" + (dir / "missing.ttf"),
                                        "VGATERM_CONSOLE_FONT=" + (dir / "missing.psf")};
  const std::string marker = dir / "started";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--output", "window"}}) {
    SCOPED_TRACE(options.empty() ? "headless with a shot" : "window");
    support::Command c;
    c.argv = {VGATERM_EXE};
    if (options.empty()) c.argv.insert(c.argv.end(), {"--headless", "--shot", dir / "x.png"});
    c.argv.insert(c.argv.end(), options.begin(), options.end());
    c.argv.insert(c.argv.end(), {"--", "/bin/touch", marker});
    c.env = env;
    c.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const support::Result r = support::Run(c);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(support::Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("vgaterm: no font to draw text with: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("missing.ttf"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missing.psf"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fonts-pc"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no window"), std::string::npos) << r.err;
    EXPECT_FALSE(support::Exists(marker)) << "the program never started";
  }
  // Without a shot a headless run needs no font.
  const support::Result r = support::Run({.argv = {VGATERM_EXE, "--headless", "--", "/bin/true"},
                                          .env = env});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
