#include "pc/speakers/sdl.h"

#include <string>

#include "posix/posix.h"

namespace vgaterm::sound {

SdlSink::~SdlSink() {
  if (dev_ != 0) SDL_CloseAudioDevice(dev_);
  if (tried_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSink::Open(const Block& block) {
  tried_ = true;
  posix::QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    card_.Note(std::string("no sound device (") + SDL_GetError() + ")");
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(block.rate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(block.channels);
  want.samples = 512;
  want.callback = nullptr;  // queued from the session's loop
  // No allowed changes: SDL converts to whatever the device wants.
  dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev_ == 0) {
    card_.Note(std::string("no sound device (") + SDL_GetError() + ")");
    return false;
  }
  SDL_PauseAudioDevice(dev_, 0);
  return true;
}

void SdlSink::Take(const Block& block, Clock::time_point) {
  if (volume_ == 0) return;
  if (dev_ == 0 && (tried_ || !Open(block))) return;
  const Uint32 frame = block.channels * sizeof(std::int16_t);
  // A device whose clock runs slower than vgaterm's would let SDL's queue grow for ever: past
  // a fifth of a second more than the lead, a block is left out.
  const auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(lead()).count() + 200;
  if (SDL_GetQueuedAudioSize(dev_) > block.rate * frame * ahead / 1000) return;
  const std::int16_t* samples = block.samples;
  if (volume_ < 100) {
    scaled_.assign(block.samples, block.samples + block.frames * block.channels);
    for (std::int16_t& v : scaled_) v = static_cast<std::int16_t>(v * volume_ / 100);
    samples = scaled_.data();
  }
  SDL_QueueAudio(dev_, samples, static_cast<Uint32>(block.frames * frame));
}

void SdlSink::Drop() {
  if (dev_ != 0) SDL_ClearQueuedAudio(dev_);
}

}  // namespace vgaterm::sound
