#include "pc/record/recorder.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace vgaterm::record {
namespace {

// Sound waiting for the encoder, at most: a few seconds of 48 kHz stereo.
constexpr std::size_t kMaxSoundBytes = 1 << 20;

constexpr int kCursorFrames = 8;
constexpr int kBlinkFrames = 16;

// The encoding thread and the encoders' own threads leave vgaterm's signals to the console's
// thread, and a write past a file size limit is an error to report, not SIGXFSZ's end of
// vgaterm. Faults stay deliverable.
void BlockSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

bool CursorOn(long long frame) { return (frame / kCursorFrames) % 2 == 0; }
bool BlinkOn(long long frame) { return (frame / kBlinkFrames) % 2 == 0; }

Recorder::Recorder(const std::string& path, Clock::time_point epoch, long long first,
                   const vga::Font& font, const RecorderOptions& options)
    : path_(path),
      epoch_(epoch),
      font_(font),
      next_(first),
      slots_(std::max<std::size_t>(options.queue, 1)) {
  for (int i = static_cast<int>(slots_.size()) - 1; i >= 0; --i) free_.push_back(i);
}

std::unique_ptr<Recorder> Recorder::Start(const std::string& path, Clock::time_point epoch,
                                          long long first, const vga::Font& font,
                                          std::string& error, const RecorderOptions& options) {
  std::unique_ptr<Recorder> r(new Recorder(path, epoch, first, font, options));
  if (!r->encoder_.Create(path, error)) return nullptr;
  r->thread_ = std::thread([p = r.get()] { p->Run(); });
  return r;
}

Recorder::~Recorder() {
  Close();
  if (thread_.joinable()) thread_.join();
}

void Recorder::Frames(Clock::time_point now, const vga::State& s, bool ended) {
  if (closed_ || failed_ || now < epoch_) return;
  const long long last = (now - epoch_) / kRefresh;
  if (last < next_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (long long k = next_; k <= last; ++k) {
      Look look{s.version, s.mode, true, false};
      if (s.mode == vga::kTextMode) {
        look.blink_on = BlinkOn(k);
        look.cursor_on = !ended && CursorOn(k);
      }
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

void Recorder::Repeat(long long n) {
  if (!queue_.empty() && queue_.back().kind != Item::kSound) {
    queue_.back().count += n;
    return;
  }
  Item item;
  item.kind = Item::kRepeat;
  item.count = n;
  queue_.push_back(std::move(item));
}

void Recorder::Audio(const std::int16_t* frames, std::size_t count, int rate, int channels) {
  if (!frames || count == 0 || rate <= 0 || channels <= 0 || failed_) return;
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
    item.samples.assign(frames, frames + values);
    sound_bytes_ += values * 2;
    queue_.push_back(std::move(item));
  }
  wake_.notify_one();
}

void Recorder::Close() {
  if (closed_) return;
  closed_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
}

std::string Recorder::Wait() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

double Recorder::sound_dropped_s() const {
  // The encoder's count is its thread's until the thread has ended.
  const long long encoder = done_ ? encoder_.sound_dropped() : 0;
  return static_cast<double>(sound_dropped_ + encoder) / kAudioRate;
}

void Recorder::Fail(const std::string& error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    queue_.clear();
  }
  failed_ = true;
  done_ = true;
}

void Recorder::Run() {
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
                         item.channels);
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

}  // namespace vgaterm::record
