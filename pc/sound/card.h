// The PC's sound card in vgaterm (docs/sound.md): the device a program opens streams on, what
// vgaterm holds of the current stream (at most a tenth of a second), the clock that plays it at
// its rate, and the mixing point that hands every block to the sinks (the speakers, a WAV file,
// a recorder). Everything runs on the session's thread; nothing here blocks.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/sound/stream.h"

namespace vgaterm::sound {

using Clock = std::chrono::steady_clock;

// PCM as the mixing point hands it on: `frames` frames of `channels` interleaved samples.
struct Block {
  const std::int16_t* samples = nullptr;
  std::size_t frames = 0;
  std::uint32_t rate = 0, channels = 0;
};

// Where the mixed sound goes.
class Sink {
 public:
  virtual ~Sink() = default;
  // A block, heard from `when` on. Blocks come in order and all in one format: the first
  // stream's of the session (later streams are converted to it). A gap between one block's
  // end and the next one's `when` is silence.
  virtual void Take(const Block& block, Clock::time_point when) = 0;
  // The sound was stopped at once: what the sink holds and has not played goes.
  virtual void Drop() {}
  // How long before it is heard the sink wants a block (its own buffer).
  virtual Clock::duration lead() const { return Clock::duration::zero(); }
};

// Turns blocks into the session's format: linear interpolation between rates, mono doubled or
// stereo averaged.
class Converter {
 public:
  void Reset() { pos_ = 0; }
  void Convert(const Block& in, std::uint32_t rate, std::uint32_t channels,
               std::vector<std::int16_t>& out);

 private:
  double pos_ = 0;  // the next output frame's place in the input, -1 the previous block's last
  std::int16_t prev_[2] = {0, 0};
};

class Card {
 public:
  // Makes the device; without one, error() says why and the program gets none.
  Card();
  ~Card();
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  bool ok() const { return control_ >= 0; }
  const std::string& error() const { return error_; }

  // The descriptor the program inherits (its number goes in VGATERM_SOUND); -1 without a
  // device. ProgramStarted closes vgaterm's copy, so the device ends with the last program
  // that holds it.
  int program_fd() const { return program_fd_; }
  void ProgramStarted();

  // Sinks are not owned: one is removed before it goes.
  void AddSink(Sink* sink) { sinks_.push_back(sink); }
  void RemoveSink(Sink* sink) { std::erase(sinks_, sink); }

  void AddWaits(std::vector<pollfd>& fds) const;
  // When the next block is due (Clock::time_point::max(): nothing queued).
  Clock::time_point NextWake(Clock::time_point now) const;
  // Takes the device's messages and the stream's bytes, as far as the queue has room, and
  // hands the blocks due by `now` (and the sinks' lead) to Mix.
  void Step(Clock::time_point now);

  // The mixing point: every block of sound goes from here to the sinks, converted to the
  // session's format, with the time it is heard from.
  void Mix(const Block& block, Clock::time_point when);

  // vgaterm ends: the stream is dropped with what is queued, and the sinks' too.
  void Stop();
  // The end of a recording: what the stream still has, queued and in its pipe, goes to the
  // sinks at once, in its time after what went before.
  void Drain(Clock::time_point now);

  // A sink that cannot play says why here ("no sound device (...)"); the output shows the first
  // note once (TakeNote).
  void Note(const std::string& text) {
    if (!noted_) note_ = text, noted_ = true;
  }
  std::string TakeNote() {
    std::string n;
    n.swap(note_);
    return n;
  }

  // The current stream's queue, in frames (for the tests and the benchmark).
  std::size_t queued() const;

 private:
  struct Stream {
    int fd = -1;  // the pipe's read end; -1 after its end or a refusal
    StreamParser parser;
    std::vector<std::int16_t> queue;
    std::size_t head = 0;  // samples of the queue already handed on
    ~Stream();
  };

  void ReadControl();
  void StartStream(int fd);
  void DropStream();
  // Reads as far as the queue has room, at most `budget` bytes; the bytes read.
  std::size_t ReadStream(std::size_t budget);
  // Hands on the blocks due by `horizon`; false when none was.
  bool Play(Clock::time_point now, Clock::time_point horizon);
  void HandOn(std::size_t frames, Clock::time_point now);
  Clock::time_point NextTime() const;
  Clock::duration Lead() const;

  int control_ = -1, program_fd_ = -1;
  std::string error_;
  std::unique_ptr<Stream> stream_;
  std::vector<Sink*> sinks_;

  // The clock: the next frame handed on is heard at base_ + played_ frames.
  Clock::time_point base_{};
  std::uint64_t played_ = 0;
  std::uint32_t clock_rate_ = 0;
  bool rebase_ = true;  // the next block starts anew: a new stream, or the queue ran dry

  // The session's format, from its first block.
  std::uint32_t rate_ = 0, channels_ = 0;
  Converter converter_;
  std::vector<std::int16_t> converted_;

  std::string note_;
  bool noted_ = false;
};

}  // namespace vgaterm::sound
