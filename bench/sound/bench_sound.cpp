// The sound path's latency: from a program's write (the platform's SoundStream, on a thread of
// its own) through vgaterm's sound card, run in a loop as the session runs it, to the moment the
// block with the write's first frame is handed to SDL's queue (SDL's dummy driver, which plays
// in real time to no device). Streaming, the writer is always ahead and waits on the card: its
// latency is what the card holds. Idle, each write finds the card empty: the latency is the
// wake-up and the hand-over.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/sound/card.h"
#include "pc/speakers/sdl.h"
#include "platform/sound.h"

namespace {

using vgaterm::sound::Clock;
namespace snd = vgaterm::sound;

// The speakers, with the time each block reaches SDL's queue.
class Timed final : public snd::Sink {
 public:
  explicit Timed(snd::Card& card) : sdl_(card, 100) {}
  void Take(const snd::Block& b, Clock::time_point when) override {
    sdl_.Take(b, when);
    std::lock_guard lock(mu_);
    handed_.push_back({frames_, Clock::now()});
    frames_ += b.frames;
  }
  void Drop() override { sdl_.Drop(); }
  Clock::duration lead() const override { return sdl_.lead(); }
  // When the frame was handed on; max() if it was not.
  Clock::time_point HandedAt(std::uint64_t frame) {
    std::lock_guard lock(mu_);
    auto it = std::upper_bound(handed_.begin(), handed_.end(), frame,
                               [](std::uint64_t f, const Handed& h) { return f < h.first; });
    if (it == handed_.begin() || frame >= frames_) return Clock::time_point::max();
    return std::prev(it)->at;
  }

 private:
  struct Handed {
    std::uint64_t first;
    Clock::time_point at;
  };
  snd::SdlSink sdl_;
  std::mutex mu_;
  std::vector<Handed> handed_;
  std::uint64_t frames_ = 0;
};

// What the session's loop does for the card: step, then wait on its descriptors until the next
// block is due.
void RunCard(snd::Card& card, const std::atomic<bool>& stop) {
  std::vector<pollfd> fds;
  while (!stop) {
    const Clock::time_point now = Clock::now();
    card.Step(now);
    fds.clear();
    card.AddWaits(fds);
    const Clock::time_point wake =
        std::min(card.NextWake(now), now + std::chrono::milliseconds(20));
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(ms, 0)));
  }
}

// Writes `chunks` chunks of `frames` frames at 44100 Hz stereo, `gap` apart (zero: as fast as
// the card lets it), and reports the median and worst latency of their first frames.
void Latency(benchmark::State& state, std::size_t frames, int chunks,
             std::chrono::milliseconds gap) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (auto _ : state) {
    snd::Card card;
    if (!card.ok()) {
      state.SkipWithError(card.error().c_str());
      return;
    }
    Timed sink(card);
    card.AddSink(&sink);
    setenv(machine::sound::kVariable, std::to_string(card.program_fd()).c_str(), 1);
    SoundStream stream;
    std::string error;
    if (!stream.Open(44100, 2, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::atomic<bool> stop{false};
    std::thread loop(RunCard, std::ref(card), std::cref(stop));
    std::vector<Clock::time_point> written;
    std::vector<std::int16_t> chunk(2 * frames, 1000);
    for (int i = 0; i < chunks; ++i) {
      if (!stream.Write(chunk.data(), frames, stream.Mark())) break;
      written.push_back(Clock::now());
      if (gap.count() > 0) std::this_thread::sleep_for(gap);
    }
    stream.Close();
    // Until the last chunk is handed on, or a second has gone by.
    const std::uint64_t last = written.size() * frames - 1;
    for (int i = 0; i < 500 && sink.HandedAt(last) == Clock::time_point::max(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    loop.join();
    card.RemoveSink(&sink);
    std::vector<double> ms;
    for (std::size_t i = 0; i < written.size(); ++i) {
      const Clock::time_point at = sink.HandedAt(i * frames);
      if (at == Clock::time_point::max()) continue;
      ms.push_back(std::chrono::duration<double, std::milli>(at - written[i]).count());
    }
    if (ms.size() != written.size() || ms.empty()) {
      state.SkipWithError("not every write reached SDL's queue");
      return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
  }
}

// dmp's chunks (1024 frames, 23 ms) for 3 s.
void BM_SoundStreaming(benchmark::State& state) {
  Latency(state, 1024, 130, std::chrono::milliseconds(0));
}
BENCHMARK(BM_SoundStreaming)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 2 ms of sound every 10 ms: the card has played the last one when the next comes.
void BM_SoundIdle(benchmark::State& state) {
  Latency(state, 88, 200, std::chrono::milliseconds(10));
}
BENCHMARK(BM_SoundIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
