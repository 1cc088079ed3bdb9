// One recording, encoded on a thread of its own. The console's thread hands it the screen at
// every refresh of the session's 70 Hz grid: a copy of the adapter's state when what it shows
// changed, a count when it did not. The encoding thread renders, scales and encodes. Between
// them is a queue of at most `queue` screens; a changed screen that finds it full is dropped
// (counted), its refresh showing the screen before it, so the console never waits and the file
// still has one frame a refresh.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/adapter/render.h"
#include "pc/adapter/vga.h"
#include "pc/record/encoder.h"
#include "pc/runtime/session.h"

namespace vgaterm::record {

struct RecorderOptions {
  std::size_t queue = 32;  // changed screens waiting for the encoder, at most (about 2.2 MB)
};

// The blink phases of refresh `frame` of the session's grid, as the VGA counts them: the
// cursor toggles every 8 refreshes, blinking cells every 16.
bool CursorOn(long long frame);
bool BlinkOn(long long frame);

class Recorder {
 public:
  // Creates `path` and starts the encoding thread; the first frame is refresh `first` of the
  // grid that starts at `epoch`. Null, with `error` set to the reason, when the file cannot be
  // made. `font` draws the text mode and must outlive the recorder.
  static std::unique_ptr<Recorder> Start(const std::string& path, Clock::time_point epoch,
                                         long long first, const vga::Font& font, std::string& error,
                                         const RecorderOptions& options = {});
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  // Closes and waits for the thread.
  ~Recorder();

  // The console's thread: every refresh from the last call's up to `now` showed `s` (with the
  // cursor hidden once the program has `ended`). Never blocks on the encoder.
  void Frames(Clock::time_point now, const vga::State& s, bool ended);
  // When the next refresh comes.
  Clock::time_point NextRefresh() const { return epoch_ + next_ * kRefresh; }

  // Sound as it is played, from any thread: `count` frames of `channels` interleaved samples at
  // `rate`. It goes into the recording's 48 kHz stereo track from the refresh it comes in;
  // refreshes without sound have silence.
  void Audio(const std::int16_t* frames, std::size_t count, int rate, int channels);

  // No more frames: the thread encodes what is queued and finishes the file.
  void Close();
  // The thread has finished the file, or given up on it.
  bool done() const { return done_; }
  bool failed() const { return failed_; }
  // Waits for the thread; the reason when it failed.
  std::string Wait();

  const std::string& path() const { return path_; }
  long long frames() const { return frames_; }    // refreshes recorded so far
  long long dropped() const { return dropped_; }  // of them, screens the encoder had no room for
  // Sound dropped because more came than was played, in seconds.
  double sound_dropped_s() const;

 private:
  struct Item {
    enum Kind { kScreen, kRepeat, kSound } kind = kRepeat;
    int slot = -1;  // kScreen: the copy of the state
    bool blink_on = true, cursor_on = false;
    long long count = 0;  // kScreen, kRepeat: refreshes
    int rate = 0, channels = 0;
    std::vector<std::int16_t> samples;  // kSound
  };
  // What a refresh shows, as far as telling a repeat goes.
  struct Look {
    std::uint64_t version = 0;
    int mode = -1;
    bool blink_on = false, cursor_on = false;
    bool operator==(const Look&) const = default;
  };

  Recorder(const std::string& path, Clock::time_point epoch, long long first, const vga::Font& font,
           const RecorderOptions& options);
  void Run();
  // Under the lock: `n` more refreshes of the last screen queued.
  void Repeat(long long n);
  void Fail(const std::string& error);

  const std::string path_;
  const Clock::time_point epoch_;
  const vga::Font& font_;
  Encoder encoder_;

  // The console's thread only.
  long long next_;  // the next refresh to record, on the session's grid
  Look queued_look_;
  bool have_look_ = false;
  bool closed_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  std::vector<vga::State> slots_;
  std::vector<int> free_;
  std::size_t sound_bytes_ = 0;  // in queued sound items
  long long sound_dropped_ = 0;  // at 48 kHz, counted by the console's side of the queue
  bool closing_ = false;
  std::string error_;

  std::atomic<long long> frames_{0}, dropped_{0};
  std::atomic<bool> done_{false}, failed_{false};
  std::thread thread_;
};

}  // namespace vgaterm::record
