// The speakers: the mixed sound through SDL's audio, for the window and the terminal output.
// The device is opened at the first block, in its format; when none can be had, the card gets
// one note and the sound goes nowhere.
#pragma once

#include <SDL.h>

#include "pc/sound/card.h"

namespace vgaterm::sound {

class SdlSink final : public Sink {
 public:
  explicit SdlSink(Card& card) : card_(card) {}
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
  SDL_AudioDeviceID dev_ = 0;
  bool tried_ = false;
};

}  // namespace vgaterm::sound
