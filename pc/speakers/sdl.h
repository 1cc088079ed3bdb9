// The speakers: the mixed sound through SDL's audio, for the window and the terminal output,
// at the user's volume (what the other sinks take, the recordings, is the sound as it is). The
// device is opened at the first block, in its format; when none can be had, the card gets one
// note and the sound goes nowhere. Muted, the device is never opened.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "pc/sound/card.h"

namespace vgaterm::sound {

class SdlSink final : public Sink {
 public:
  // `volume` in percent, 0 to 100: each sample scaled by it.
  SdlSink(Card& card, int volume) : card_(card), volume_(volume) {}
  ~SdlSink() override;
  SdlSink(const SdlSink&) = delete;
  SdlSink& operator=(const SdlSink&) = delete;

  void Take(const Block& block, Clock::time_point when) override;
  void Drop() override;
  // SDL's queue is kept this far ahead of what is heard, a few of its device buffers.
  Clock::duration lead() const override { return std::chrono::milliseconds(40); }

 private:
  bool Open(const Block& block);

  Card& card_;
  const int volume_;
  std::vector<std::int16_t> scaled_;
  SDL_AudioDeviceID dev_ = 0;
  bool tried_ = false;
};

}  // namespace vgaterm::sound
