// The GIF viewer's loading and drawing: the file the fuzzer made opened as 2show opens it, then
// its first frames composed and fitted into the 320x200 screen (an animation's disposal and
// the palette carried between frames included). A refused file gives a reason and no frame; an
// opened one gives a frame every time it is asked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/common.h"
#include "outside/2show/gifview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::ScratchPath("fuzz.gif");
  fuzzing::WriteFile(path, data, size);
  gifview::Movie movie;
  std::string error;
  auto screen = std::make_unique<gifview::Screen>();
  int delay_cs = 0;
  if (!movie.Open(path, error)) {
    if (error.empty()) {
      std::fprintf(stderr, "gif: refused without a reason\n");
      std::abort();
    }
    if (movie.NextFrame(*screen, delay_cs)) {
      std::fprintf(stderr, "gif: a refused file gave a frame\n");
      std::abort();
    }
    return 0;
  }
  for (int frame = 0; frame < 4; frame++) {
    if (!movie.NextFrame(*screen, delay_cs)) {
      std::fprintf(stderr, "gif: frame %d of an opened file missing\n", frame);
      std::abort();
    }
    if (delay_cs < 0) {
      std::fprintf(stderr, "gif: negative delay %d\n", delay_cs);
      std::abort();
    }
    if (!movie.Animated()) break;
  }
  return 0;
}
