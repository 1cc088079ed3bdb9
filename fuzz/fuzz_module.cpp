// The module player's loading: the file the fuzzer made loaded as dmp loads it (libopenmpt
// creates the module from the whole file without measuring its songs), its facts read, its
// songs measured (here in the fuzzer's process, which bounds time and memory itself), and its
// first frames rendered through the player, song skips too.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "outside/dmp/player.h"
#include "outside/dmp/render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::ScratchPath("fuzz.mod");
  fuzzing::WriteFile(path, data, size);
  dmp::Module module;
  std::string reason;
  if (!dmp::LoadModule(path, module, reason)) {
    if (reason.empty()) {
      fuzzing::Fail("module", "refused without a reason");
    }
    return 0;
  }
  if (module.channels < 0 || module.orders < 0) {
    fuzzing::Fail("module", "impossible facts");
  }
  std::vector<dmp::Song> songs;
  if (dmp::MeasureSongs(module.bytes, songs)) {
    for (const dmp::Song& song : songs) {
      if (!(song.length_s >= 0) || songs.size() > dmp::kMaxSongs) {
        fuzzing::Fail("module", "impossible songs");
      }
    }
  }
  std::int16_t buf[2 * 512];
  for (int channels : {1, 2}) {
    dmp::Player player(module, 22050, channels, 1);
    player.SetSongs(songs);
    for (int step : {0, 1, -1}) {
      if (step != 0) player.SkipSong(step);
      const dmp::Player::Place place = player.Where();
      if (player.Read(buf, 512) > 512 || place.song < 0 || place.song > place.songs) {
        fuzzing::Fail("module", "more frames than asked for, or no such song");
      }
    }
  }
  return 0;
}
