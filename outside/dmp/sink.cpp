#include "outside/dmp/sink.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/host.h"
#include "platform/sound.h"

namespace dmp {

namespace {

// SDL pulls from a small queue the song thread fills, so its callback never waits on
// libopenmpt.
class SdlSink final : public Sink {
 public:
  bool Open(int rate, int channels, std::string& reason) {
    rate_ = rate;
    channels_ = channels;
    bool opened = false;
    host::WithQuietStderr([&] { opened = OpenDevice(reason); });
    return opened;
  }
  void Start() override { SDL_PauseAudioDevice(dev_, 0); }
  std::uint64_t Mark() override {
    std::lock_guard lock(mu_);
    return flushes_;
  }
  bool Write(const std::int16_t* frames, std::size_t count, std::uint64_t mark) override {
    std::unique_lock lock(mu_);
    const std::size_t samples = count * static_cast<std::size_t>(channels_);
    const std::size_t room = kQueueFrames * static_cast<std::size_t>(channels_);
    for (std::size_t at = 0; at < samples;) {
      space_.wait(lock, [&] { return closed_ || mark != flushes_ || queue_.size() < room; });
      if (closed_ || mark != flushes_) return true;
      const std::size_t take = std::min(samples - at, room - queue_.size());
      queue_.insert(queue_.end(), frames + at, frames + at + take);
      at += take;
    }
    return true;
  }
  void Flush() override {
    std::lock_guard lock(mu_);
    ++flushes_;
    queue_.clear();
    space_.notify_all();
  }
  void Close(bool heard) override {
    if (heard) {
      // What is queued, then the last buffer handed to the device, still has to be heard.
      std::unique_lock lock(mu_);
      space_.wait_for(lock, std::chrono::seconds(1), [&] { return queue_.empty(); });
      lock.unlock();
      SDL_Delay(1000 * kDeviceFrames / rate_ + 100);
    }
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      queue_.clear();
      space_.notify_all();
    }
    SDL_CloseAudioDevice(dev_);
    SDL_Quit();
  }

 private:
  static constexpr int kDeviceFrames = 1024;

  // SDL's audio at the rate and channels asked for.
  bool OpenDevice(std::string& reason) {
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
      reason = std::string("no audio device: ") + SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate_;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels_);
    want.samples = kDeviceFrames;
    want.callback = Pull;
    want.userdata = this;
    // No allowed changes: SDL converts to whatever the device wants.
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev_ == 0) {
      reason = std::string("no audio device: ") + SDL_GetError();
      SDL_Quit();
      return false;
    }
    return true;
  }

  static constexpr std::size_t kQueueFrames = 2048;

  static void Pull(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlSink*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const std::size_t want = static_cast<std::size_t>(len) / 2;
    std::lock_guard lock(self->mu_);
    const std::size_t got = std::min(want, self->queue_.size());
    std::copy_n(self->queue_.begin(), got, out);
    self->queue_.erase(self->queue_.begin(), self->queue_.begin() + static_cast<long>(got));
    std::fill(out + got, out + want, std::int16_t{0});
    self->space_.notify_all();
  }

  SDL_AudioDeviceID dev_ = 0;
  int rate_ = 0, channels_ = 0;
  std::mutex mu_;
  std::condition_variable space_;
  std::deque<std::int16_t> queue_;
  std::uint64_t flushes_ = 0;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Sink> OpenSink(int rate, int channels, std::string& reason) {
  if (SoundStream::Offered()) return OpenDeviceSink(rate, channels, reason);
  auto sdl = std::make_unique<SdlSink>();
  if (!sdl->Open(rate, channels, reason)) return nullptr;
  return sdl;
}

}  // namespace dmp
