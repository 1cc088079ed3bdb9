// The nine modules of the demo pack's music menu, composed by rule from a short plan each:
// a chord progression, a melody motif that follows the chords, a bass line and a drum groove.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/music/song.h"

namespace music {

struct ModuleFile {
  std::string name;  // the file name in the pack's music directory
  std::vector<std::uint8_t> bytes;
};

// The song behind a file of the music menu ("drift.mtm", ...); throws for another name.
Song ComposeSong(const std::string& file_name);

// All nine files, written in the format their names say.
std::vector<ModuleFile> DemoModules();

}  // namespace music
