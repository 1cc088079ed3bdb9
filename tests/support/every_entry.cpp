#include "tests/support/every_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "machine/dac.h"
#include "pack/vrn.h"
#include "tests/support/expected_frame.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/vgaterm.h"

namespace packwalk {

namespace {

namespace fs = std::filesystem;

using machine::Expand6;
using support::ReadFile;

// A 320x200 shot's pixels as RGB bytes; empty when it cannot be read or has another size.
std::vector<std::uint8_t> ReadShot(const std::string& path) {
  support::Image shot;
  if (!support::ReadPng(path, shot) || shot.width != 320 || shot.height != 200) return {};
  return shot.rgb;
}

// Components of the shot that differ from the picture file drawn through its palette.
int DiffersFromPicture(const std::string& shot, const std::string& vrn) {
  const std::vector<std::uint8_t> rgb = ReadShot(shot);
  if (rgb.empty()) return -1;
  pack::Canvas c;
  std::string error;
  if (!pack::DecodeVrn(support::ReadBytes(vrn), c, error)) return -1;
  int wrong = 0;
  for (int p = 0; p < 320 * 200; ++p) {
    pack::Rgb want = c.palette[c.pixels[p]];
    wrong += rgb[3 * p] != Expand6(want.r);
    wrong += rgb[3 * p + 1] != Expand6(want.g);
    wrong += rgb[3 * p + 2] != Expand6(want.b);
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

}  // namespace

void WalkEveryEntry(const Walk& w) {
  const fs::path pack = w.pack, out = w.out;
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
  support::Headless h;
  h.vgaterm = w.vgaterm;
  h.program = w.program;
  h.script = script;
  h.script_file = o("run.script");
  h.timeout_s = 60;
  h.run.cwd = w.cwd.empty() ? pack.string() : w.cwd;
  h.run.env = {"SDL_AUDIODRIVER=dummy"};
  h.run.env.insert(h.run.env.end(), w.env.begin(), w.env.end());
  h.run.unset = {"COMSPEC"};
  const support::HeadlessResult r = support::RunHeadless(h);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  EXPECT_EQ(DiffersFromPicture(o("menu.png"), (pack / "menufile/menu.vrn").string()), 0);
  EXPECT_EQ(DiffersFromPicture(o("closing.png"), (pack / "menufile/vorn4.vrn").string()), 0);

  // The art window: its first line stays; below it the lines from the window's top.
  std::vector<std::string> art = support::Lines(ReadFile(pack / "ansi/thistle.ans"));
  for (std::string& line : art)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> top = support::Lines(ReadFile(out / "art-top.txt"));
  std::vector<std::string> down = support::Lines(ReadFile(out / "art-down.txt"));
  ASSERT_EQ(top.size(), 25u);
  ASSERT_EQ(down.size(), 25u);
  EXPECT_EQ(top[0].rfind(" THISTLE", 0), 0u) << top[0];
  EXPECT_EQ(down[0], top[0]);
  for (int row = 1; row < 23; ++row) {
    EXPECT_EQ(top[row], ShownArtLine(art[row])) << "top window, row " << row + 1;
    EXPECT_EQ(down[row], ShownArtLine(art[row + 10])) << "ten lines down, row " << row + 1;
  }

  // The gallery picture as Pillow reads it.
  const std::vector<std::uint8_t> pil = ExpectedFrame(pack / "gifs/nimbus.gif", 0, o("nimbus.rgb"));
  ASSERT_FALSE(pil.empty());
  const std::vector<std::uint8_t> shot = ReadShot(o("nimbus.png"));
  ASSERT_EQ(pil.size(), shot.size());
  int wrong = 0;
  for (std::size_t i = 0; i < pil.size(); ++i) wrong += shot[i] != Expand6(pil[i] >> 2);
  EXPECT_EQ(wrong, 0);

  std::string player = ReadFile(out / "player.txt");
  std::transform(player.begin(), player.end(), player.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(player.find("lodestar"), std::string::npos) << player;
  EXPECT_NE(ReadFile(out / "page1.txt").find("VORN"), std::string::npos);
  EXPECT_NE(ReadFile(out / "page6.txt").find("Greetings"), std::string::npos);

  // Nothing left behind: the info viewer under its stored name, no scratch file.
  EXPECT_TRUE(fs::exists(pack / "vornapp/VORN.VRN"));
  EXPECT_FALSE(fs::exists(pack / "vornapp/VORN.EXE"));
  EXPECT_FALSE(fs::exists(pack / "ansi/temp"));
}

}  // namespace packwalk
