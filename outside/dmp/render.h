// The module side of dmp: loading a file with libopenmpt, reading audio frames from it, and
// rendering to a WAV file. No console and no audio device here.
#pragma once

#include <cstdint>
#include <string>

struct openmpt_module;

namespace dmp {

struct Module {
  openmpt_module* mod = nullptr;
  std::string title, format;
  int channels = 0;   // the module's own channels
  int orders = 0;
  double duration_s = 0;

  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();
};

// Loads `path` (found without regard to case, as DOS would, when the exact name is missing).
// False with a reason ("No such file or directory", "not a module libopenmpt can play").
bool LoadModule(const std::string& path, Module& out, std::string& reason);

// Reads up to `frames` frames of 16-bit audio at `rate` in `channels` (1 or 2, interleaved);
// fewer at the end of the module, 0 after it.
std::size_t ReadFrames(Module& m, int rate, int channels, std::int16_t* buf, std::size_t frames);

// Peak level of each channel in a buffer, 0 to 1.
void PeakLevels(const std::int16_t* buf, std::size_t frames, int channels, float levels[2]);

// Renders the module to a new 16-bit PCM WAV file (an existing one is refused), at most
// limit_s seconds (0: to the end). A failed write removes the file. False with a reason.
bool RenderWav(Module& m, int rate, int channels, double limit_s, const std::string& path,
               std::string& reason);

}  // namespace dmp
