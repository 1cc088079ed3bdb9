// galvero-pack check: whether a pack holds, under the fixed names the menus use, what each must
// be, judged by the programs' own readers (the menu's picture decoder, the GIF viewer's reader,
// the player's loader, the platform's DOS names and text lines); and whether it holds anything
// that no pack should (links out of it, FIFOs, devices).
//
// The pack may be anyone's: nothing is read through a link that leads out of it, nothing but a
// regular file is opened, and the work is bounded (a picture's first 65,000 bytes, a text's
// first lines, a GIF through the viewer's bounded reader, a module through the player's loader
// and its songs measured in a process of their own, the walk of the folders capped).
//
// A caller that publishes a pack (galvero-pack site) checks it first, refuses it while the walk
// found `strays` or did not see it whole, then takes `folders` and `files`: the pack's own
// folders and regular files, nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packtool/names.h"

namespace packtool {

enum class Severity {
  kError,    // the pack cannot run as intended
  kWarning,  // it runs, but not quite as its author may think
};

struct Finding {
  Severity severity;
  std::string where;  // a DOS name the menus use (MENUFILE\MENU.VRN), or a path in the pack
  std::string text;   // what is wrong and what the programs make of it
};

// A fixed name as the pack answers it.
struct Found {
  const FixedName* name = nullptr;
  std::string path;   // the file the platform opens for it, relative to the pack; empty if none
  std::string about;  // what it is, when it is what it must be ("320x200 picture")
};

// What the walk found in the pack that is neither a regular file nor a folder.
struct Stray {
  std::string path;  // relative to the pack
  std::string what;  // "a FIFO", "a link within the pack (to gifs/a.gif)", ...
};

struct Report {
  std::string pack;               // the pack's real path
  std::vector<Finding> findings;  // the fixed names' in the table's order, then the rest
  std::vector<Found> found;       // every fixed name, in the table's order
  std::vector<std::string> files;    // every regular file of the pack, relative, sorted
  std::vector<std::string> folders;  // every folder below the pack's own, relative, sorted
  std::vector<Stray> strays;         // every link (wherever it leads), FIFO, socket, device
  std::string unwalked;  // why the walk stopped short of the whole pack; empty when it did not

  int Count(Severity s) const;
  bool Runs() const { return Count(Severity::kError) == 0; }
};

// Checks the pack in `folder`. False with `error` when there is no pack to check there (no such
// folder, or one that cannot be read).
bool CheckPack(const std::string& folder, Report& report, std::string& error);

// What keeps a picture file from showing as a whole: a 320x200 PCX of one 8-bit plane,
// run-length coded row by row as the menu's decoder takes it, its palette at the end, all
// within the 65,000 bytes the menu reads. `first` is the file's first bytes (up to 65,000), of
// `size` in all. Empty when it shows; else what is wrong and what the menu shows instead.
std::string PictureProblem(const std::vector<std::uint8_t>& first, std::uintmax_t size);

// One line of a report for a person to read, "WHERE: LABEL: TEXT", its controls shown (names
// come from the pack).
std::string ReportLine(const std::string& where, const std::string& label,
                       const std::string& text);
// A finding's line: "WHERE: error: TEXT" or "WHERE: warning: TEXT".
std::string FindingLine(const Finding& f);

// Whether `path` is `folder` or below it (both canonical).
bool IsWithin(const std::string& path, const std::string& folder);

}  // namespace packtool
