// The assembled demo pack: every file the menu program and its commands look for, in place and
// readable the way they will be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string_view>

#include "pack/canvas.h"
#include "pack/vrn.h"
#include "tests/pack/util.h"

namespace {

const std::string kPack = DEMO_PACK_DIR;

std::vector<std::string> PictureTable() {
  std::vector<std::string> names = {"menu",  "ansi",  "gifs",  "music",  "vorn1",
                                    "vorn2", "vorn3", "vorn4", "vornd1", "vornd2"};
  for (int i = 1; i <= 29; ++i) names.push_back("ss-" + std::to_string(i));
  return names;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size != 0;
}

TEST(DemoPack, EveryFileIsWhereTheMenuLooks) {
  std::vector<std::string> files = {"ansi/thistle.ans", "ansi/cobble.ans", "vornuse.cfg"};
  for (const std::string& n : PictureTable()) files.push_back("menufile/" + n + ".vrn");
  for (const char* g : {"nimbus", "tarkos", "willow", "quarry", "beacon", "harbor", "gryphon",
                        "lantern", "pilgrim", "corsair"})
    files.push_back(std::string("gifs/") + g + ".gif");
  for (const char* m : {"drift.mtm", "lodestar.s3m", "meadow1.s3m", "bramble.s3m", "cascade.mod",
                        "ferrous.mod", "tundra.mod", "sorrel.s3m", "zephyr.s3m"})
    files.push_back(std::string("music/") + m);
  for (const std::string& f : files) EXPECT_TRUE(IsFile(kPack + "/" + f)) << f;

  EXPECT_FALSE(IsFile(kPack + "/vornapp/VORN.EXE")) << "only while it runs";
}

int Le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// The programs the menu's commands start are DOS programs, under the names it starts them by:
// MZ executables whose header describes the file as it is, and that print their name.
TEST(DemoPack, ProgramsAreDosExecutables) {
  struct Program {
    const char* path;
    const char* name;
  } programs[] = {{"gifs/2SHOW.EXE", "2SHOW"}, {"music/DMP.EXE", "DMP"},
                  {"vornapp/VORN.VRN", "VORN"}};
  for (const Program& p : programs) {
    SCOPED_TRACE(p.path);
    const std::vector<std::uint8_t> b = support::ReadBytes(kPack + "/" + p.path);
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 2), "MZ");
    const std::size_t pages = Le16(b, 4), last = Le16(b, 2);
    EXPECT_EQ((pages - 1) * 512 + (last == 0 ? 512 : last), b.size()) << "the header's length";
    const std::size_t header = Le16(b, 8) * 16u, code = b.size() - header;
    ASSERT_LT(header, b.size());
    EXPECT_EQ(Le16(b, 6), 0) << "no relocations";
    EXPECT_LT(Le16(b, 22) * 16u + Le16(b, 20), code) << "CS:IP inside the code";
    // SS:SP within the code and the least memory the header asks for past it.
    EXPECT_LE(Le16(b, 14) * 16u + Le16(b, 16), (code + 15) / 16 * 16 + Le16(b, 10) * 16u);
    const std::string text(b.begin() + static_cast<long>(header), b.end());
    EXPECT_NE(text.find(std::string(p.name) + ": "), std::string::npos);
    EXPECT_EQ(text.back(), '$') << "DOS's print call ends at a $";
  }
}

// A pack ships no native code: nothing in it is a Linux program.
TEST(DemoPack, HoldsNoNativeCode) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(kPack)) {
    if (!e.is_regular_file()) continue;
    const std::string head = support::ReadFile(e.path().string()).substr(0, 4);
    EXPECT_NE(head, "\x7f" "ELF") << e.path();
    EXPECT_NE(head.substr(0, 2), "#!") << e.path();
    EXPECT_EQ(e.status().permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none)
        << e.path();
  }
}

TEST(DemoPack, PlayerSettingsAreChannelsThenRate) {
  std::vector<std::uint8_t> cfg = support::ReadBytes(kPack + "/vornuse.cfg");
  EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "2\r\n44100\r\n");
}

// Decodes every picture with both readers; the pixels and palettes must agree and fit the DAC.
std::vector<pack::Canvas> DecodeAll(const std::vector<std::string>& names) {
  support::ScratchDir dir("packtest");
  std::vector<pack::Canvas> canvases;
  std::vector<std::string> files;
  for (const std::string& n : names) {
    std::string path = kPack + "/menufile/" + n + ".vrn";
    std::vector<std::uint8_t> bytes = support::ReadBytes(path);
    EXPECT_LE(bytes.size(), pack::kMaxVrnBytes) << n;
    pack::Canvas c;
    std::string error;
    EXPECT_TRUE(pack::DecodeVrn(bytes, c, error)) << n << ": " << error;
    for (std::size_t i = bytes.size() - 768; i < bytes.size() && bytes.size() > 768; ++i)
      EXPECT_TRUE(bytes[i] % 4 == 0 && bytes[i] <= 252) << n << " palette byte " << i;
    canvases.push_back(c);
    files.push_back(path);
  }
  std::vector<packtest::Decoded> pil = packtest::PillowDecode("pcx", files, dir);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(pil[i].width, 320) << names[i];
    EXPECT_EQ(pil[i].height, 200) << names[i];
    EXPECT_TRUE(std::equal(pil[i].pixels.begin(), pil[i].pixels.end(), canvases[i].pixels.begin(),
                           canvases[i].pixels.end()))
        << names[i];
    for (int k = 0; k < 256 && pil[i].palette.size() == 768; ++k)
      EXPECT_EQ(pil[i].palette[3 * k] >> 2, canvases[i].palette[k].r) << names[i] << " " << k;
  }
  return canvases;
}

TEST(DemoPack, EveryPictureDecodesTo320x200InTheDacRange) { DecodeAll(PictureTable()); }

// Where the text stands in the picture: every lit pixel of its glyphs in one colour, which no
// unlit pixel of the text's box has. -1 when it is nowhere.
int FindText(const pack::Canvas& c, const pack::Font& f, std::string_view text) {
  int w = pack::TextWidth(text), h = f.height;
  for (int y = 0; y + h <= 200; ++y)
    for (int x = 0; x + w <= 320; ++x) {
      int colour = -1;
      bool ok = true;
      for (int row = 0; row < h && ok; ++row)
        for (int col = 0; col < w && ok; ++col) {
          bool lit =
              f.glyphs[static_cast<unsigned char>(text[col / 8])][row] & (0x80 >> (col % 8));
          int v = c.At(x + col, y + row);
          if (lit && colour < 0) colour = v;
          ok = lit ? v == colour : v != colour || colour < 0;
        }
      if (ok) return y * 320 + x;
    }
  return -1;
}

TEST(DemoPack, MenuPicturesShowTheirEntries) {
  pack::Font font;
  std::string error;
  ASSERT_TRUE(machine::LoadFont(machine::DefaultFontPath(), font, error)) << error;
  struct Menu {
    std::string picture;
    std::vector<std::string_view> words;
  };
  const Menu menus[] = {
      {"menu", {"1", "ANSI ART", "2", "GALLERY", "3", "MUSIC", "4", "INFO", "5", "EXIT"}},
      {"ansi", {"1", "THISTLE", "2", "COBBLE", "3", "BACK"}},
      {"gifs",
       {"1", "NIMBUS", "TARKOS", "WILLOW", "QUARRY", "BEACON", "HARBOR", "GRYPHON", "LANTERN",
        "PILGRIM", "0", "CORSAIR", "E", "BACK"}},
      {"music",
       {"DRIFT", "LODESTAR", "MEADOW", "BRAMBLE", "CASCADE", "FERROUS", "TUNDRA", "SORREL", "9",
        "ZEPHYR", "E", "BACK"}},
      {"vorn1", {"A FICTIONAL GROUP"}},
  };
  std::vector<std::string> names;
  for (const Menu& m : menus) names.push_back(m.picture);
  std::vector<pack::Canvas> canvases = DecodeAll(names);
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::string_view word : menus[i].words)
      EXPECT_GE(FindText(canvases[i], font, word), 0) << menus[i].picture << ": " << word;
}

// The slide show plays 1..29 and back again: consecutive frames must differ, by small steps,
// and the turning frames by no more than the middle ones, so the loop never jumps.
TEST(DemoPack, SlidesAreOneSmoothBackAndForthAnimation) {
  std::vector<std::string> names;
  for (int i = 1; i <= 29; ++i) names.push_back("ss-" + std::to_string(i));
  std::vector<pack::Canvas> s = DecodeAll(names);
  auto step = [&](int a, int b) {  // mean colour change per pixel, 6-bit units
    double sum = 0;
    for (int p = 0; p < 320 * 200; ++p) {
      pack::Rgb x = s[a].palette[s[a].pixels[p]], y = s[b].palette[s[b].pixels[p]];
      sum += std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
    }
    return sum / (320 * 200);
  };
  std::vector<double> steps;
  for (int i = 0; i + 1 < 29; ++i) steps.push_back(step(i, i + 1));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_GT(steps[i], 0.0) << "ss-" << i + 1 << " to ss-" << i + 2;
    EXPECT_LT(steps[i], 3.0) << "ss-" << i + 1 << " to ss-" << i + 2;
  }
  EXPECT_LE(steps.front(), steps[13]);
  EXPECT_LE(steps.back(), steps[13]);
}

}  // namespace
