// Entries 2 to 4: the gallery and the music menu start the outside viewer and player, the
// companion launcher runs the info viewer, which the pack stores under a name DOS does not run.
#include <string>
#include <string_view>

#include "menu/menu.h"
#include "menu/shell/shell.h"
#include "platform/platform.h"

namespace {

struct KeyFile {
  char key;
  const char* file;
};

constexpr KeyFile kGalleryFiles[] = {
    {'1', "nimbus.gif"},  {'2', "tarkos.gif"},  {'3', "willow.gif"},  {'4', "quarry.gif"},
    {'5', "beacon.gif"},  {'6', "harbor.gif"},  {'7', "gryphon.gif"}, {'8', "lantern.gif"},
    {'9', "pilgrim.gif"}, {'0', "corsair.gif"},
};

constexpr const char* kMusicFiles[] = {
    "drift.mtm",   "lodestar.s3m", "meadow1.s3m", "bramble.s3m", "cascade.mod",
    "ferrous.mod", "tundra.mod",   "sorrel.s3m",  "zephyr.s3m",
};

bool IsE(std::uint8_t key) { return key == 'e' || key == 'E'; }

}  // namespace

void GalleryMenu() {
  ShowScreen("menufile\\gifs");
  for (;;) {
    IdleStart = ClockSeconds();
    std::uint8_t key = MenuWait("menufile\\gifs", "1234567890eE");
    if (IsE(key)) {
      // No fade: the gallery picture stays until the main menu shows its own.
      return;
    }
    std::string_view name;
    for (const KeyFile& entry : kGalleryFiles) {
      if (entry.key == key) name = entry.file;
    }
    // The directory change runs while the gallery picture is still shown. Without the folder
    // the closing "cd.." leaves the pack's root, where nothing is written.
    RunCommand("cd gifs");
    FadeOut();
    std::string command = "2show.exe /v ";
    command += name;
    RunCommand(command);
    RunCommand("cd..");
    ShowScreen("menufile\\gifs");
  }
}

void MusicMenu() {
  for (;;) {
    ShowScreen("menufile\\music");
    IdleStart = ClockSeconds();
    std::uint8_t key = MenuWait("menufile\\music", "123456789eE");
    FadeOut();
    if (IsE(key)) return;

    // Read anew for every module, before the directory change, so it is found in the root.
    ShortString<255> a, b;
    DosFile f;
    Check(FileOpen(f, "vornuse.cfg", FileMode::kRead));
    Check(TextReadLine(f, a));
    Check(TextReadLine(f, b));
    Check(FileClose(f));

    RunCommand("cd music");
    // No blank after "-s" or "-c"; CommandLine keeps the first 127 characters.
    std::string command = "dmp -s";
    command += b.view();
    command += " -c";
    command += a.view();
    command += " ";
    command += kMusicFiles[key - '1'];
    RunCommand(command);
    RunCommand("cd..");
  }
}

void RunCompanion() {
  RunCommand("cls");
  RunCommand("cd vornapp");
  RunCommand("CLS");
  RunCommand("ren VORN.VRN VORN.EXE");
  RunCommand("vorn.exe");
  RunCommand("REN VORN.EXE VORN.VRN");
  RunCommand("cd..");
}
