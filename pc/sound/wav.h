// vgaterm --audio FILE.wav: the mixed sound of a headless run as 16-bit PCM WAV, at the first
// stream's rate and channels, silence where nothing was heard. The header's sizes are right
// after every block, so the file is a whole WAV however vgaterm ends.
#pragma once

#include <cstdint>
#include <string>

#include "pc/sound/card.h"

namespace vgaterm::sound {

class WavSink final : public Sink {
 public:
  WavSink() = default;
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  // Makes `path` (replacing a file there) an empty WAV. On a failure to write, here or
  // later, one line goes to standard error and the recording stops; the program goes on.
  void Open(const std::string& path);
  void Take(const Block& block, Clock::time_point when) override;
  // The file complete; false when it could not be written whole.
  bool Close();

 private:
  void Fail(const std::string& why);
  bool WriteHeader();
  bool WriteSamples(const std::int16_t* samples, std::size_t count);

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  std::uint32_t rate_ = 0, channels_ = 0;
  Clock::time_point start_{};
  std::uint64_t frames_ = 0;  // written, silence included
};

}  // namespace vgaterm::sound
