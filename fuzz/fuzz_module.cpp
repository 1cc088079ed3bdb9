// The module player's loading: the file the fuzzer made loaded as dmp loads it (libopenmpt
// creates the module from the whole file), its facts read, and its first frames rendered.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/common.h"
#include "outside/dmp/render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::ScratchPath("fuzz.mod");
  fuzzing::WriteFile(path, data, size);
  dmp::Module module;
  std::string reason;
  if (!dmp::LoadModule(path, module, reason)) {
    if (reason.empty()) {
      std::fprintf(stderr, "module: refused without a reason\n");
      std::abort();
    }
    return 0;
  }
  if (module.channels < 0 || module.orders < 0 || !(module.duration_s >= 0)) {
    std::fprintf(stderr, "module: impossible facts\n");
    std::abort();
  }
  std::int16_t buf[2 * 512];
  for (int channels : {1, 2}) {
    if (dmp::ReadFrames(module, 22050, channels, buf, 512) > 512) {
      std::fprintf(stderr, "module: more frames than asked for\n");
      std::abort();
    }
  }
  return 0;
}
