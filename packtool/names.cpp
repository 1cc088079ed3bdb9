#include "packtool/names.h"

#include <algorithm>

namespace packtool {

namespace {

std::vector<FixedName> MakeTable() {
  std::vector<FixedName> t;
  auto picture = [&t](const std::string& name, const std::string& role) {
    t.push_back({Kind::kPicture, "menufile", name + ".vrn", role});
  };
  picture("menu", "the main menu's picture");
  picture("ansi", "the art menu's picture");
  picture("gifs", "the gallery's picture");
  picture("music", "the music menu's picture");
  picture("vorn1", "opening picture 1");
  picture("vorn2", "opening picture 2");
  picture("vorn3", "opening picture 3");
  picture("vorn4", "closing picture 1");
  picture("vornd1", "closing picture 2");
  picture("vornd2", "closing picture 3");
  for (int n = 1; n <= 29; n++) {
    picture("ss-" + std::to_string(n), "slide " + std::to_string(n) + " of the slide show");
  }

  t.push_back({Kind::kArt, "ansi", "thistle.ans", "the art menu's file on key 1"});
  t.push_back({Kind::kArt, "ansi", "cobble.ans", "the art menu's file on key 2"});

  const char* gifs[] = {"nimbus.gif", "tarkos.gif",  "willow.gif",  "quarry.gif",
                        "beacon.gif", "harbor.gif",  "gryphon.gif", "lantern.gif",
                        "pilgrim.gif", "corsair.gif"};
  for (int k = 0; k < 10; k++) {
    t.push_back({Kind::kGif, "gifs", gifs[k],
                 "the gallery's picture on key " + std::to_string((k + 1) % 10)});
  }
  t.push_back({Kind::kProgram, "gifs", "2show.exe", "the gallery's GIF viewer"});

  const char* modules[] = {"drift.mtm",   "lodestar.s3m", "meadow1.s3m",
                           "bramble.s3m", "cascade.mod",  "ferrous.mod",
                           "tundra.mod",  "sorrel.s3m",   "zephyr.s3m"};
  for (int k = 0; k < 9; k++) {
    t.push_back({Kind::kModule, "music", modules[k],
                 "the music menu's module on key " + std::to_string(k + 1)});
  }
  t.push_back({Kind::kSettings, "", "vornuse.cfg", "the player's settings"});
  t.push_back({Kind::kProgram, "music", "dmp", "the music menu's player"});

  t.push_back({Kind::kViewer, "vornapp", "VORN.VRN", "the info viewer of entry 4"});
  return t;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

const std::vector<FixedName>& FixedNames() {
  static const std::vector<FixedName> table = MakeTable();
  return table;
}

std::vector<std::string> FixedFolders() {
  std::vector<std::string> folders;
  for (const FixedName& n : FixedNames()) {
    if (!n.folder.empty() &&
        std::find(folders.begin(), folders.end(), n.folder) == folders.end()) {
      folders.push_back(n.folder);
    }
  }
  return folders;
}

std::string DosFolder(const std::string& folder) { return Upper(folder); }

std::string DosName(const FixedName& n) {
  // A command word without an ending: a pack holds it as NAME.EXE.
  const std::string name =
      n.kind == Kind::kProgram && n.name.find('.') == std::string::npos ? n.name + ".exe" : n.name;
  return n.folder.empty() ? Upper(name) : Upper(n.folder) + "\\" + Upper(name);
}

}  // namespace packtool
