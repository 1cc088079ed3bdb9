// Where dmp's sound goes: vgaterm's sound device inside vgaterm (the platform's SoundStream),
// SDL's audio outside it. The song thread writes to it; Flush comes from the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dmp {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Start() = 0;
  // A mark for frames about to be rendered: if a Flush comes after it, Write drops them.
  virtual std::uint64_t Mark() = 0;
  // Blocks while the sink holds all it takes; false when the device is gone.
  virtual bool Write(const std::int16_t* frames, std::size_t count, std::uint64_t mark) = 0;
  // From any thread: what is queued goes, so a new place in the song is heard at once.
  virtual void Flush() = 0;
  // The end. `heard`: the writer is done and the last sound plays out; else it stops at once
  // (the writer may still be busy).
  virtual void Close(bool heard) = 0;
};

// The sink for `rate` Hz in `channels`: the sound device when the environment offers one, else
// SDL's. nullptr with the reason ("no audio device: ...") when there is none to be had.
std::unique_ptr<Sink> OpenSink(int rate, int channels, std::string& reason);

// The sound device's sink (SoundStream::Offered() must hold), or nullptr with the reason.
std::unique_ptr<Sink> OpenDeviceSink(int rate, int channels, std::string& reason);

}  // namespace dmp
