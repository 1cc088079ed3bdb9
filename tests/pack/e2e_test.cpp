// The whole demo pack run through galvero on headless vgaterm, as a newcomer would try it:
// past the opening, every entry of the main menu, and out through entry 5.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pack/vrn.h"
#include "tests/pack/util.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::stringstream s(text);
  for (std::string row; std::getline(s, row);) rows.push_back(row);
  return rows;
}

bool ReadPng(const std::string& path, std::vector<std::uint8_t>& rgb) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return false;
  p.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(p));
  return png_image_finish_read(&p, nullptr, rgb.data(), 0, nullptr) != 0 && p.width == 320 &&
         p.height == 200;
}

int Dac8(int v6) { return (v6 << 2) | (v6 >> 4); }

// Components of the shot that differ from the picture file drawn through its palette.
int DiffersFromPicture(const std::string& shot, const std::string& vrn) {
  std::vector<std::uint8_t> rgb;
  if (!ReadPng(shot, rgb)) return -1;
  pack::Canvas c;
  std::string error;
  if (!pack::DecodeVrn(packtest::ReadBytes(vrn), c, error)) return -1;
  int wrong = 0;
  for (int p = 0; p < 320 * 200; ++p) {
    pack::Rgb want = c.palette[c.pixels[p]];
    wrong += rgb[3 * p] != Dac8(want.r);
    wrong += rgb[3 * p + 1] != Dac8(want.g);
    wrong += rgb[3 * p + 2] != Dac8(want.b);
  }
  return wrong;
}

// How an art line shows in a text dump: glyphs as UTF-8, cursor moves as blanks, colours gone.
std::string ShownArtLine(const std::string& line) {
  std::string out;
  int column = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = line[i];
    if (c == 27) {
      std::size_t j = line.find_first_not_of("0123456789;", i + 2);
      if (j == std::string::npos) break;
      if (line[j] == 'C') {
        int n = std::stoi(line.substr(i + 2, j - i - 2));
        out.append(n, ' ');
        column += n;
      }
      i = j;
      continue;
    }
    switch (c) {
      case 219:
        out += "\u2588";
        break;
      case 220:
        out += "\u2584";
        break;
      case 223:
        out += "\u2580";
        break;
      default:
        out += char(c);
    }
    ++column;
  }
  return out + std::string(std::size_t(std::max(0, 80 - column)), ' ');
}

TEST(DemoPackEndToEnd, EveryEntryAndOutThroughFive) {
  packtest::ScratchDir scratch;
  fs::path pack = scratch.path / "pack", out = scratch.path / "out";
  fs::copy(PACK_DIR, pack, fs::copy_options::recursive);
  fs::create_directory(out);
  auto o = [&](const char* name) { return (out / name).string(); };

  std::string script =
      "mode 19 10\n"
      "key esc\n"  // cut the opening short
      "wait 1\n"
      "quiet 0.5 10\n"
      "shot " +
      o("menu.png") +
      "\n"
      // 1: the art, scrolled ten lines down, then back to the main menu with 3.
      "key 1\n"
      "wait 0.5\n"
      "quiet 0.5 10\n"
      "key 1\n"
      "mode 3 10\n"
      "quiet 0.5 10\n"
      "text " +
      o("art-top.txt") +
      "\n"
      "key down down down down down down down down down down\n"
      "quiet 0.5 10\n"
      "text " +
      o("art-down.txt") +
      "\n"
      "key esc\n"
      "mode 19 10\n"
      "quiet 0.5 10\n"
      "key 3\n"
      "wait 0.5\n"
      "quiet 0.5 10\n"
      // 2: the gallery's first picture, then back with E.
      "key 2\n"
      "wait 0.5\n"
      "quiet 0.5 10\n"
      "key 1\n"
      "wait 1\n"
      "quiet 0.5 10\n"
      "shot " +
      o("nimbus.png") +
      "\n"
      "key space\n"
      "wait 0.5\n"
      "quiet 0.5 10\n"
      "key e\n"
      "wait 0.5\n"
      "quiet 0.5 10\n"
      // 3: a module started and stopped.
      "key 3\n"
      "wait 0.5\n"
      "quiet 0.5 10\n"
      "key 2\n"
      "mode 3 10\n"
      "wait 1\n"
      "text " +
      o("player.txt") +
      "\n"
      "key esc\n"
      "mode 19 10\n"
      "quiet 0.5 10\n"
      "key e\n"
      "wait 0.5\n"
      "quiet 0.5 10\n"
      // 4: the info pages, paged through; the key that ends the last is the menu's 5.
      "key 4\n"
      "mode 3 10\n"
      "quiet 0.5 10\n"
      "text " +
      o("page1.txt") +
      "\n"
      "key space\nquiet 0.3 10\nkey space\nquiet 0.3 10\nkey space\nquiet 0.3 10\n"
      "key space\nquiet 0.3 10\nkey space\nquiet 0.3 10\n"
      "text " +
      o("page6.txt") +
      "\n"
      "key 5\n"
      "mode 19 10\n"
      "quiet 0.3 10\n"
      "shot " +
      o("closing.png") +
      "\n"
      "key esc\n";
  std::ofstream(out / "run.script") << script;
  std::string cmd =
      "cd '" + pack.string() +
      "' && env -u DISPLAY -u WAYLAND_DISPLAY -u COMSPEC SDL_AUDIODRIVER=dummy '" VGATERM
      "' --headless --timeout 60 --script '" +
      o("run.script") + "' -- '" GALVERO "' </dev/null >'" + o("vgaterm.out") + "' 2>'" +
      o("vgaterm.err") + "'";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << Slurp(out / "vgaterm.err");

  EXPECT_EQ(DiffersFromPicture(o("menu.png"), (pack / "menufile/menu.vrn").string()), 0);
  EXPECT_EQ(DiffersFromPicture(o("closing.png"), (pack / "menufile/vorn4.vrn").string()), 0);

  // The art window: its first line stays; below it the lines from the window's top.
  std::vector<std::string> art = Rows(Slurp(pack / "ansi/thistle.ans"));
  for (std::string& line : art)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> top = Rows(Slurp(out / "art-top.txt"));
  std::vector<std::string> down = Rows(Slurp(out / "art-down.txt"));
  ASSERT_EQ(top.size(), 25u);
  ASSERT_EQ(down.size(), 25u);
  EXPECT_EQ(top[0].rfind(" THISTLE", 0), 0u) << top[0];
  EXPECT_EQ(down[0], top[0]);
  for (int row = 1; row < 23; ++row) {
    EXPECT_EQ(top[row], ShownArtLine(art[row])) << "top window, row " << row + 1;
    EXPECT_EQ(down[row], ShownArtLine(art[row + 10])) << "ten lines down, row " << row + 1;
  }

  // The gallery picture as Pillow reads it.
  std::string want = o("nimbus.rgb");
  ASSERT_EQ(std::system(("/usr/bin/python3 " EXPECTED_FRAME " '" +
                         (pack / "gifs/nimbus.gif").string() + "' '" + want + "'")
                            .c_str()),
            0);
  std::vector<std::uint8_t> shot, pil = packtest::ReadBytes(want);
  ASSERT_TRUE(ReadPng(o("nimbus.png"), shot));
  ASSERT_EQ(pil.size(), shot.size());
  int wrong = 0;
  for (std::size_t i = 0; i < pil.size(); ++i) wrong += shot[i] != Dac8(pil[i] >> 2);
  EXPECT_EQ(wrong, 0);

  std::string player = Slurp(out / "player.txt");
  std::transform(player.begin(), player.end(), player.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(player.find("lodestar"), std::string::npos) << player;
  EXPECT_NE(Slurp(out / "page1.txt").find("VORN"), std::string::npos);
  EXPECT_NE(Slurp(out / "page6.txt").find("Greetings"), std::string::npos);

  // Nothing left behind: the info viewer under its stored name, no scratch file.
  EXPECT_TRUE(fs::exists(pack / "vornapp/VORN.VRN"));
  EXPECT_FALSE(fs::exists(pack / "vornapp/VORN.EXE"));
  EXPECT_FALSE(fs::exists(pack / "ansi/temp"));
}

}  // namespace
