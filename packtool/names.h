// The files a pack must hold: every name galvero's menus open, pass to the outside programs or
// run, fixed in the program as the DOS original had them. tests/packtool checks this table
// against what the menu program itself opens and runs, so the two cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace packtool {

enum class Kind {
  kPicture,   // a .vrn picture the menu decodes
  kArt,       // an art file the art viewer reads as text lines
  kGif,       // a gallery picture, handed to the GIF viewer
  kModule,    // a module, handed to the player
  kSettings,  // vornuse.cfg, the player's two settings lines
  kViewer,    // the info viewer, stored as VORN.VRN (a DOS program)
  kProgram,   // a DOS program the interpreter looks up by the command word in `name`
};

struct FixedName {
  Kind kind;
  std::string folder;  // below the pack's root, as the menu names it; empty for the root
  std::string name;    // as the menu names it ("menu.vrn", "2show.exe", "dmp")
  std::string role;    // what it is to the user: "the main menu's picture"
};

// In the order the menus meet them: the menus' pictures, the opening and closing ones, the
// slide show's, the art, the gallery and its viewer, the music, its settings and its player,
// the info viewer.
const std::vector<FixedName>& FixedNames();

// The folders of the names, as the menu names them, each once, in the table's order.
std::vector<std::string> FixedFolders();

// The name as the README's table writes it: upper case, the folder before a backslash
// ("MENUFILE\MENU.VRN"); a program by the name a pack usually gives it ("MUSIC\DMP.EXE").
std::string DosName(const FixedName& n);
std::string DosFolder(const std::string& folder);

}  // namespace packtool
