// The sound device in the browser: the page's (web/host/sound.js), which plays a stream through
// Web Audio. A stream is the bytes it is over vgaterm's pipe (docs/sound.md: the header, then
// 16-bit frames), checked by the PC's own stream parser; a write waits (the program's stack
// unwound meanwhile) while the page holds a tenth of a second not yet handed to Web Audio.
#include "platform/sound.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/sound.h"

namespace ms = machine::sound;

// A new stream on the device, which drops the one before: its number.
EM_JS(int, web_sound_open, (), { return Module.proc.soundOpen(); });
// The stream's bytes: 0 once the device has taken them, -1 when the stream is no longer the
// device's (dropped, refused, or another took it).
EM_JS(int, web_sound_write, (int stream, const void* data, int n), {
  return Asyncify.handleSleep(wakeUp => {
    Module.proc.soundWrite(stream, HEAPU8.slice(data, data + n), wakeUp);
  });
});
EM_JS(void, web_sound_drop, (), { Module.proc.soundDrop(); });
EM_JS(void, web_sound_end, (int stream), { Module.proc.soundEnd(stream); });

struct SoundStream::Device {
  bool NewStream();

  bool open = false;
  int stream = -1;  // the device's number of the current stream; -1 before the first
  std::uint32_t rate = 0, channels = 0;
  std::uint64_t flushes = 0, stream_flushes = 0;
};

SoundStream::SoundStream() : device_(std::make_unique<Device>()) {}

SoundStream::~SoundStream() { Close(); }

bool SoundStream::Offered() { return std::getenv(ms::kVariable) != nullptr; }

bool SoundStream::Open(std::uint32_t rate, std::uint32_t channels, std::string& error) {
  Device& d = *device_;
  const char* v = std::getenv(ms::kVariable);
  if (v == nullptr || std::strcmp(v, "page") != 0) {
    error = std::string(ms::kVariable) + "=" + (v ? v : "") + " is not the page's sound device";
    return false;
  }
  if (!ms::RateInRange(rate) || !ms::ChannelsInRange(channels)) {
    error = "the sound device plays 8000 to 96000 Hz in 1 or 2 channels";
    return false;
  }
  d.rate = rate, d.channels = channels;
  d.open = true;
  if (!d.NewStream()) {
    error = "the page's sound device is gone";
    d.open = false;
    return false;
  }
  return true;
}

bool SoundStream::Device::NewStream() {
  stream = web_sound_open();
  const std::string header = ms::Header(rate, channels);
  stream_flushes = flushes;
  return web_sound_write(stream, header.data(), static_cast<int>(header.size())) == 0;
}

std::uint64_t SoundStream::Mark() { return device_->flushes; }

bool SoundStream::Write(const std::int16_t* samples, std::size_t frames, std::uint64_t mark) {
  Device& d = *device_;
  if (!d.open || d.channels == 0) return false;
  // The page takes up to a tenth of a second at a time.
  const std::size_t per_piece = std::max<std::size_t>(d.rate / 10, 1);
  std::vector<std::uint8_t> bytes;
  while (frames > 0) {
    if (d.flushes != mark) return true;
    if (d.stream_flushes != d.flushes && !d.NewStream()) return false;
    const std::size_t n = std::min(frames, per_piece);
    bytes.resize(n * d.channels * 2);
    for (std::size_t i = 0; i < n * d.channels; ++i) {
      const auto v = static_cast<std::uint16_t>(samples[i]);
      bytes[2 * i] = v & 0xFF, bytes[2 * i + 1] = v >> 8;
    }
    if (web_sound_write(d.stream, bytes.data(), static_cast<int>(bytes.size())) != 0) {
      // Dropped by a Flush while it waited: so is the rest.
      return d.flushes != mark;
    }
    samples += n * d.channels;
    frames -= n;
  }
  return true;
}

void SoundStream::Flush() {
  Device& d = *device_;
  if (!d.open) return;
  ++d.flushes;
  web_sound_drop();
}

void SoundStream::Close() {
  Device& d = *device_;
  if (d.open && d.stream >= 0) web_sound_end(d.stream);
  d.open = false;
  d.stream = -1;
}
