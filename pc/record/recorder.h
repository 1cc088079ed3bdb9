// One recording, encoded on a thread of its own. The console's thread hands it the screen at
// every refresh of the session's 70 Hz grid: a copy of the adapter's state when what it shows
// changed, a count when it did not. The encoding thread renders, scales and encodes. Between
// them is a queue of at most `queue` screens; a changed screen that finds it full is dropped
// (counted), its refresh showing the screen before it, so the console never waits and the file
// still has one frame a refresh.
//
// The recorder is made with FFmpeg's libraries, which bring a hundred and fifty shared objects
// with them: vgaterm loads it as a module (kModule) when a recording starts, rather than every
// vgaterm paying for them at its start. The tests and benchmarks link it (pc_record) instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/adapter/render.h"
#include "pc/adapter/vga.h"
#include "pc/runtime/refresh.h"

namespace vgaterm::record {

struct RecorderOptions {
  std::size_t queue = 32;  // changed screens waiting for the encoder, at most (about 2.2 MB)
};

class Recorder {
 public:
  // Closes and waits for the thread.
  virtual ~Recorder() = default;

  // The console's thread: every refresh from the last call's up to `now` showed `s` (with the
  // cursor hidden once the program has `ended`). Never blocks on the encoder.
  virtual void Frames(Clock::time_point now, const vga::State& s, bool ended) = 0;
  // When the next refresh comes.
  virtual Clock::time_point NextRefresh() const = 0;

  // Sound as it is played, from any thread: `count` frames of `channels` interleaved samples at
  // `rate`, heard from `when`. It goes into the recording's 48 kHz stereo track at that time on
  // the refreshes' clock, however late it comes (up to half a second); the rest is silence.
  virtual void Audio(const std::int16_t* frames, std::size_t count, int rate, int channels,
                     Clock::time_point when) = 0;

  // No more frames: the thread encodes what is queued and finishes the file.
  virtual void Close() = 0;
  // The thread has finished the file, or given up on it.
  virtual bool done() const = 0;
  virtual bool failed() const = 0;
  // Waits for the thread; the reason when it failed.
  virtual std::string Wait() = 0;

  virtual const std::string& path() const = 0;
  virtual long long frames() const = 0;   // refreshes recorded so far
  virtual long long dropped() const = 0;  // of them, screens the encoder had no room for
  // Sound dropped because more came than was played, in seconds (once the thread has ended).
  virtual double sound_dropped_s() const = 0;
  // Sound that came after its part of the track was encoded, in seconds (likewise).
  virtual double sound_late_s() const = 0;
};

// Creates `path` and starts the encoding thread; the first frame is refresh `first` of the grid
// that starts at `epoch`. Null, with `error` set to the reason, when the file cannot be made.
// `font` draws the text mode and must outlive the recorder.
std::unique_ptr<Recorder> StartRecorder(const std::string& path, Clock::time_point epoch,
                                        long long first, const vga::Font& font,
                                        std::string& error,
                                        const RecorderOptions& options = RecorderOptions());

// The module: its file, beside vgaterm in the build tree and in the installation's modules
// folder (project.h), and its one entry, StartRecorder with the recorder handed over.
constexpr char kModule[] = "vgaterm-record.so";
constexpr char kModuleEntry[] = "vgaterm_record_start";
using ModuleEntry = Recorder* (*)(const std::string& path, Clock::time_point epoch,
                                  long long first, const vga::Font& font, std::string& error,
                                  const RecorderOptions& options);

}  // namespace vgaterm::record
