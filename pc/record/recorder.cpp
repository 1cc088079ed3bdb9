#include "pc/record/recorder.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "pc/record/encoder.h"

namespace vgaterm::record {
namespace {

// Sound waiting for the encoder, at most: a few seconds of 48 kHz stereo.
constexpr std::size_t kMaxSoundBytes = 1 << 20;

// The encoding thread and the encoders' own threads leave vgaterm's signals to the console's
// thread, and a write past a file size limit is an error to report, not SIGXFSZ's end of
// vgaterm. Faults stay deliverable.
void BlockSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

class ThreadRecorder final : public Recorder {
 public:
  ThreadRecorder(const std::string& path, Clock::time_point epoch, long long first,
                 const vga::Font& font, const RecorderOptions& options);
  ThreadRecorder(const ThreadRecorder&) = delete;
  ThreadRecorder& operator=(const ThreadRecorder&) = delete;
  ~ThreadRecorder() override;

  // Creates the file and starts the thread; false with `error` set.
  bool Start(std::string& error);

  void Frames(Clock::time_point now, const vga::State& s, bool ended) override;
  Clock::time_point NextRefresh() const override { return epoch_ + next_ * kRefresh; }
  void Audio(const std::int16_t* frames, std::size_t count, int rate, int channels,
             Clock::time_point when) override;
  void Close() override;
  bool done() const override { return done_; }
  bool failed() const override { return failed_; }
  std::string Wait() override;
  const std::string& path() const override { return path_; }
  long long frames() const override { return frames_; }
  long long dropped() const override { return dropped_; }
  double sound_dropped_s() const override;
  double sound_late_s() const override;

 private:
  struct Item {
    enum Kind { kScreen, kRepeat, kSound } kind = kRepeat;
    int slot = -1;  // kScreen: the copy of the state
    bool blink_on = true, cursor_on = false;
    long long count = 0;  // kScreen, kRepeat: refreshes
    int rate = 0, channels = 0;
    long long at = 0;                   // kSound: the track's sample it is heard from
    std::vector<std::int16_t> samples;  // kSound
  };
  // What a refresh shows, as far as telling a repeat goes.
  struct Look {
    std::uint64_t version = 0;
    int mode = -1;
    bool blink_on = false, cursor_on = false;
    bool operator==(const Look&) const = default;
  };

  void Run();
  // Under the lock: `n` more refreshes of the last screen queued.
  void Repeat(long long n);
  void Fail(const std::string& error);

  const std::string path_;
  const Clock::time_point epoch_;
  const Clock::time_point start_;  // the first recorded refresh's, the track's first sample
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

}  // namespace

ThreadRecorder::ThreadRecorder(const std::string& path, Clock::time_point epoch, long long first,
                               const vga::Font& font, const RecorderOptions& options)
    : path_(path),
      epoch_(epoch),
      start_(epoch + first * kRefresh),
      font_(font),
      next_(first),
      slots_(std::max<std::size_t>(options.queue, 1)) {
  for (int i = static_cast<int>(slots_.size()) - 1; i >= 0; --i) free_.push_back(i);
}

bool ThreadRecorder::Start(std::string& error) {
  if (!encoder_.Create(path_, error)) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

ThreadRecorder::~ThreadRecorder() {
  Close();
  if (thread_.joinable()) thread_.join();
}

void ThreadRecorder::Frames(Clock::time_point now, const vga::State& s, bool ended) {
  if (closed_ || failed_ || now < epoch_) return;
  const long long last = (now - epoch_) / kRefresh;
  if (last < next_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (long long k = next_; k <= last; ++k) {
      // As the window shows refresh k of the session's grid.
      const vga::Phases phases = vga::PhasesAt(s, k, ended);
      const Look look{s.version, s.mode, phases.blink_on, phases.cursor_on};
      if (have_look_ && look == queued_look_) {
        Repeat(1);
      } else if (!free_.empty()) {
        Item item;
        item.kind = Item::kScreen;
        item.slot = free_.back();
        free_.pop_back();
        slots_[item.slot] = s;
        item.blink_on = look.blink_on;
        item.cursor_on = look.cursor_on;
        item.count = 1;
        queue_.push_back(std::move(item));
        queued_look_ = look;
        have_look_ = true;
      } else {
        // No room: this refresh shows the screen before it, and the next one tries again.
        ++dropped_;
        Repeat(1);
      }
    }
  }
  frames_ += last - next_ + 1;
  next_ = last + 1;
  wake_.notify_one();
}

void ThreadRecorder::Repeat(long long n) {
  if (!queue_.empty() && queue_.back().kind != Item::kSound) {
    queue_.back().count += n;
    return;
  }
  Item item;
  item.kind = Item::kRepeat;
  item.count = n;
  queue_.push_back(std::move(item));
}

void ThreadRecorder::Audio(const std::int16_t* frames, std::size_t count, int rate, int channels,
                           Clock::time_point when) {
  if (!frames || count == 0 || rate <= 0 || channels <= 0 || failed_) return;
  // Its place on the track, rounded down, in whole seconds and the rest so as not to overflow.
  constexpr long long kNs = 1'000'000'000;
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when - start_).count();
  const long long seconds = ns / kNs - (ns % kNs < 0 ? 1 : 0);
  const long long at = seconds * kAudioRate + (ns - seconds * kNs) * kAudioRate / kNs;
  const std::size_t values = count * static_cast<std::size_t>(channels);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return;
    if (sound_bytes_ + values * 2 > kMaxSoundBytes) {
      sound_dropped_ += static_cast<long long>(count) * kAudioRate / rate;
      return;
    }
    Item item;
    item.kind = Item::kSound;
    item.rate = rate;
    item.channels = channels;
    item.at = at;
    item.samples.assign(frames, frames + values);
    sound_bytes_ += values * 2;
    queue_.push_back(std::move(item));
  }
  wake_.notify_one();
}

void ThreadRecorder::Close() {
  if (closed_) return;
  closed_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
}

std::string ThreadRecorder::Wait() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

double ThreadRecorder::sound_dropped_s() const {
  // The encoder's count is its thread's until the thread has ended.
  const long long encoder = done_ ? encoder_.sound_early() : 0;
  return static_cast<double>(sound_dropped_ + encoder) / kAudioRate;
}

double ThreadRecorder::sound_late_s() const {
  return done_ ? static_cast<double>(encoder_.sound_late()) / kAudioRate : 0;
}

void ThreadRecorder::Fail(const std::string& error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    queue_.clear();
  }
  failed_ = true;
  done_ = true;
}

void ThreadRecorder::Run() {
  BlockSignals();
  pthread_setname_np(pthread_self(), "vgaterm-record");
  std::string error;
  if (!encoder_.Start(error)) return Fail(error);
  vga::Frame native;
  std::deque<Item> work;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty()) break;  // closing, and everything is encoded
      work.swap(queue_);
    }
    for (Item& item : work) {
      long long repeats = item.count;
      switch (item.kind) {
        case Item::kSound: {
          encoder_.Sound(item.samples.data(), item.samples.size() / item.channels, item.rate,
                         item.channels, item.at);
          std::lock_guard<std::mutex> lock(mutex_);
          sound_bytes_ -= item.samples.size() * 2;
          continue;
        }
        case Item::kScreen: {
          vga::Render(slots_[item.slot], font_, item.blink_on, item.cursor_on, native);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(item.slot);
          }
          if (!encoder_.Refresh(&native, error)) return Fail(error);
          --repeats;
          break;
        }
        case Item::kRepeat:
          break;
      }
      for (; repeats > 0; --repeats) {
        if (!encoder_.Refresh(nullptr, error)) return Fail(error);
      }
    }
    work.clear();
  }
  if (!encoder_.Finish(error)) return Fail(error);
  done_ = true;
}

std::unique_ptr<Recorder> StartRecorder(const std::string& path, Clock::time_point epoch,
                                        long long first, const vga::Font& font,
                                        std::string& error, const RecorderOptions& options) {
  auto r = std::make_unique<ThreadRecorder>(path, epoch, first, font, options);
  if (!r->Start(error)) return nullptr;
  return r;
}

}  // namespace vgaterm::record
