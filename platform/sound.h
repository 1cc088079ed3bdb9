// The PC's sound device inside vgaterm (docs/sound.md): a program that plays opens a stream,
// writes 16-bit PCM to it and is held back as it is heard. This is the system layer's sound
// service too: each host implements SoundStream (platform/posix/sound.cpp on POSIX).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/wav.h"

// The 44-byte header of a 16-bit PCM WAV file, as vgaterm's --audio writes it, for a player
// that renders to a file instead.
using machine::WavHeader;

class SoundStream {
 public:
  // Whether the environment names vgaterm's sound device (VGATERM_SOUND).
  static bool Offered();

  SoundStream();
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // Takes the device with a stream of `rate` Hz (8000 to 96000) and `channels` (1 or 2);
  // false with the reason when there is no device to be had.
  bool Open(std::uint32_t rate, std::uint32_t channels, std::string& error);

  // A mark for frames about to be made: if a Flush comes after it, Write drops them.
  std::uint64_t Mark();

  // Writes whole frames (`channels` interleaved samples each), blocking while vgaterm holds
  // all it takes: its tenth of a second and a page of pipe. Frames made before a Flush (their
  // `mark` older than it) are dropped, even in the middle of the write. False when the device
  // is gone (vgaterm ended, or another stream took the device). One thread writes.
  bool Write(const std::int16_t* samples, std::size_t frames, std::uint64_t mark);

  // From any thread: the sound stops at once. vgaterm drops what it holds, and so does a
  // Write under way; the next Write starts a new stream.
  void Flush();

  // The stream's end: what is queued plays to its end. Not while a Write is under way.
  void Close();

 private:
  // The host's side of the device (platform/posix/sound.cpp on POSIX).
  struct Device;
  std::unique_ptr<Device> device_;
};
