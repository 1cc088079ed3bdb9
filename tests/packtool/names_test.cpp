// galvero-pack's table of fixed names against the menu program itself: every entry of the menu
// is walked through on the fake PC (the opening, the slide show, the art, every picture of the
// gallery, every module, the info viewer, the closing), and what it opens, hands to the viewer
// and the player, and runs is exactly the table.
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "menu/menu.h"
#include "menu/shell/shell.h"
#include "packtool/names.h"
#include "tests/fake/fake.h"

namespace {

using packtool::Kind;
using Name = std::tuple<Kind, std::string, std::string>;  // kind, folder, name

constexpr char kComspec[] = "C:\\COMMAND.COM";

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// A 2x1 picture, its palette at the end.
std::string TinyPicture() {
  std::string f(128, '\0');
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8, f[8] = 1;
  return f + "\x01\x01\x0C" + std::string(768, '\x20');
}

// What the menu program did, from the fake PC's log: the files it read, with the folder the
// interpreter's cd had made current, and the commands' names.
std::set<Name> WhatTheMenuUsed() {
  std::set<Name> used;
  std::string cwd;
  for (const fake::Event& e : fake::Pc().log) {
    if (e.kind == fake::EventKind::kOpen && e.value == static_cast<int>(FileMode::kRead)) {
      std::string folder = cwd, name = e.text;
      if (const std::size_t slash = name.find('\\'); slash != std::string::npos) {
        folder = name.substr(0, slash);
        name = name.substr(slash + 1);
      }
      const Kind kind = folder == "menufile" ? Kind::kPicture
                        : folder == "ansi"   ? Kind::kArt
                                             : Kind::kSettings;
      used.insert({kind, folder, name});
    }
    if (e.kind != fake::EventKind::kExec) continue;
    const std::vector<std::string> w = Words(e.args.substr(3));  // after "/C "
    if (w.empty()) continue;
    if (w[0] == "cd.." || (w[0] == "cd" && w.size() == 2 && w[1] == "..")) {
      cwd.clear();
    } else if (w[0] == "cd" && w.size() == 2) {
      cwd = w[1];
    } else if (w[0] == "2show.exe" || w[0] == "dmp") {
      used.insert({Kind::kProgram, cwd, w[0]});
      used.insert({w[0] == "dmp" ? Kind::kModule : Kind::kGif, cwd, w.back()});
    } else if (w[0] == "ren" && w.size() == 3) {
      used.insert({Kind::kViewer, cwd, w[1]});
    }
  }
  return used;
}

TEST(FixedNames, AreWhatTheMenuProgramOpensHandsOnAndRuns) {
  fake::Reset(10 * 3600 * 1000);
  fake::Pack pack;
  const std::string root = pack.root();
  // The pack from the table: a name the menu opens that the table lacks ends the run.
  for (const packtool::FixedName& n : packtool::FixedNames()) {
    const std::string path = n.folder.empty() ? n.name : n.folder + "/" + n.name;
    switch (n.kind) {
      case Kind::kPicture: pack.Write(path, TinyPicture()); break;
      case Kind::kArt: pack.Write(path, "line\r\n"); break;
      case Kind::kSettings: pack.Write(path, "2\r\n44100\r\n"); break;
      default: pack.Write(path, "MZ"); break;
    }
  }
  PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
  IdleStart = 0;
  MenuRunning = 0;
  SlideStop = 0;
  CommandLine = "";
  fake::Pc().env["COMSPEC"] = kComspec;
  // The interpreter's part: the directory changes and the info viewer's renames.
  fake::Pc().exec_hook = [&root](std::string_view, std::string_view args) {
    const std::vector<std::string> w = Words(std::string(args.substr(3)));
    if (w.empty()) return 0;
    if (w[0] == "cd.." || (w[0] == "cd" && w.size() == 2)) {
      EXPECT_EQ(::chdir(w[0] == "cd.." || w[1] == ".." ? root.c_str() : w[1].c_str()), 0);
    } else if ((w[0] == "ren" || w[0] == "REN") && w.size() == 3) {
      EXPECT_EQ(::rename(w[1].c_str(), w[2].c_str()), 0);
    }
    return 0;
  };

  // The slide show a while after the opening, then every entry and every choice in it.
  std::string keys = "1";                        // stops the slide show; the art menu
  keys += std::string("1\x1b") + "2\x1b" + "3";  // both art files, back
  keys += "21234567890e";                        // the gallery, every picture
  keys += "3123456789e";                         // the music menu, every module
  keys += "45";                                  // the info viewer; the closing
  std::int64_t at = fake::ClockMs() + 31 * 1000;
  for (char c : keys) fake::AddKey(at += 10, static_cast<std::uint8_t>(c));
  try {
    MainMenu();
  } catch (const fake::FakeExit& e) {
    const std::vector<std::string> opened = fake::OpenedFiles();
    FAIL() << "the menu program ended with runtime error " << e.code << " at "
           << (opened.empty() ? "its start" : opened.back()) << ", which the table lacks";
  }
  EXPECT_EQ(MenuRunning, 0);

  std::set<Name> table;
  for (const packtool::FixedName& n : packtool::FixedNames()) table.insert({n.kind, n.folder, n.name});
  const std::set<Name> used = WhatTheMenuUsed();
  for (const Name& n : table) {
    EXPECT_TRUE(used.count(n)) << "the table has " << std::get<1>(n) << "\\" << std::get<2>(n)
                               << ", which the menu program never uses";
  }
  for (const Name& n : used) {
    EXPECT_TRUE(table.count(n)) << "the menu program uses " << std::get<1>(n) << "\\"
                                << std::get<2>(n) << ", which the table lacks";
  }
  EXPECT_EQ(packtool::FixedNames().size(), table.size()) << "a name is in the table twice";
}

}  // namespace
