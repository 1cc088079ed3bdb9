// The builder's own inputs: the font it draws text with, and how mkpack refuses what it cannot use.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "pack/canvas.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

TEST(Font, ReadsTheVgaFontAndPsf2) {
  pack::Font f;
  std::string error;
  ASSERT_TRUE(machine::LoadFont(machine::DefaultFontPath(), f, error)) << error;
  EXPECT_EQ(f.height, 16);
  for (int row = 0; row < 16; ++row) EXPECT_EQ(f.glyphs[219][row], 0xFF) << "full block";
  for (int row = 0; row < 16; ++row) EXPECT_EQ(f.glyphs[' '][row], 0x00) << "blank";

  // A PSF2 font of 256 glyphs, 8x10, glyph g's rows all equal to g.
  support::ScratchDir dir("packtest");
  // The 32-byte header is little-endian: magic, version 0, header size 32, flags 0, 256 glyphs (0,
  // 1, 0, 0), 10 bytes per glyph, height 10, width 8.
  std::vector<std::uint8_t> psf2 = {0x72, 0xB5, 0x4A, 0x86, 0,  0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
                                    0,    1,    0,    0,    10, 0, 0, 0, 10, 0, 0, 0, 8, 0, 0, 0};
  for (int g = 0; g < 256; ++g) psf2.insert(psf2.end(), 10, std::uint8_t(g));
  support::WriteBytes(dir / "f.psf", psf2);
  ASSERT_TRUE(machine::LoadFont(dir / "f.psf", f, error)) << error;
  EXPECT_EQ(f.height, 10);
  // The last row of glyph 65 sits at byte 32 + 650 + 9 = 691, so a wrong header size or glyph
  // stride is likely to show here.
  EXPECT_EQ(f.glyphs['A'][9], 'A');

  struct Bad {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // The two cut fonts keep a valid magic number, so they must be refused for their length: the
  // PSF2 one has 200 of its 2592 bytes.
  const Bad bad[] = {
      {"not a font", {'h', 'e', 'l', 'l', 'o'}},
      {"PSF1 cut short", {0x36, 0x04, 0x00, 0x10, 0xFF, 0xFF}},
      {"PSF2 cut short", {psf2.begin(), psf2.begin() + 200}},
  };
  for (const Bad& b : bad) {
    support::WriteBytes(dir / "bad.psf", b.bytes);
    // Without this, a message left by the previous font would satisfy the check that this call set
    // one.
    error.clear();
    EXPECT_FALSE(machine::LoadFont(dir / "bad.psf", f, error)) << b.what;
    EXPECT_FALSE(error.empty()) << b.what;
  }
  EXPECT_FALSE(machine::LoadFont(dir / "missing.psf", f, error));
}

int RunMkpack(std::vector<std::string> args, std::string& err) {
  // args is a copy, so putting the program in front as argv[0] leaves the caller's list alone for
  // the failure message.
  args.insert(args.begin(), MKPACK_EXE);
  const support::Result r = support::Run({.argv = args}, 60000);
  err = r.err;
  return r.exit_code;
}

TEST(Mkpack, RefusesWithOneLine) {
  support::ScratchDir dir("packtest");
  // Serves twice: as a font that is not PSF, and as a parent under which no directory can be made.
  dir.Write("plain", "a file, not a directory\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // A wrong number of arguments exits with 2, a failure while working with 1. The whole error
  // output is compared, so an extra line fails too.
  const Case cases[] = {
      {{}, 2, "usage: mkpack OUTDIR [FONT.psf.gz]\n"},
      {{"a", "b", "c"}, 2, "usage: mkpack OUTDIR [FONT.psf.gz]\n"},
      {{dir / "out", dir / "nofont"}, 1,
       "mkpack: " + dir / "nofont" + ": No such file or directory\n"},
      {{dir / "out2", dir / "plain"}, 1, "mkpack: " + dir / "plain" + ": not a PSF font\n"},
      {{dir / "plain/out"}, 1, "mkpack: " + dir / "plain/out" + ": Not a directory\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunMkpack(c.args, err), c.code) << testing::PrintToString(c.args);
    EXPECT_EQ(err, c.err) << testing::PrintToString(c.args);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "nothing made when the font is missing";
}

}  // namespace
