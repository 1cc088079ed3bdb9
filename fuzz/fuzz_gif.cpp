// The GIF viewer's loading and drawing: the file the fuzzer made opened as 2show opens it, then
// its first frames composed and fitted into the 320x200 screen (an animation's disposal and
// the palette carried between frames included). A refused file gives a reason and no frame; an
// opened one gives a frame every time it is asked. Then again, told to stop at a look that the
// input picks: work stopped halfway gives no frame after, and leaves nothing to leak.
#include <cstdint>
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
      fuzzing::Fail("gif", "refused without a reason");
    }
    if (movie.NextFrame(*screen, delay_cs)) {
      fuzzing::Fail("gif", "a refused file gave a frame");
    }
    return 0;
  }
  for (int frame = 0; frame < 4; frame++) {
    if (!movie.NextFrame(*screen, delay_cs)) {
      fuzzing::Fail("gif", "frame " + std::to_string(frame) + " of an opened file missing");
    }
    if (delay_cs < 0) {
      fuzzing::Fail("gif", "negative delay " + std::to_string(delay_cs));
    }
    if (!movie.Animated()) break;
  }

  int looks = 0;
  const int stop_at = 1 + int(size % 5);
  gifview::Movie stopped;
  stopped.StopWhen([&] { return ++looks == stop_at; }, 1024);
  bool opened = stopped.Open(path, error);
  if (!opened && stopped.Stopped() && error != "stopped") {
    fuzzing::Fail("gif", "stopped while opening, but the reason is \"" + error + "\"");
  }
  for (int frame = 0; opened && frame < 4 && stopped.NextFrame(*screen, delay_cs); frame++) {
  }
  if (stopped.Stopped() && (stopped.NextFrame(*screen, delay_cs) || looks != stop_at)) {
    fuzzing::Fail("gif", "worked on after it was stopped");
  }
  return 0;
}
