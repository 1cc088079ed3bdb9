// SongMeasure on the page: MeasureSongs in a worker of its own (web/host/measure-worker.js,
// another instance of this module), as natively in a process of its own, while the first song
// plays. The page ends the worker after kMeasureSeconds; the memory bound holds in it too
// (new.cpp).
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "outside/dmp/memory.h"
#include "outside/dmp/render.h"

// Starts measuring the module's bytes.
EM_JS(void, web_measure_start, (const char* bytes, int n, int seconds), {
  Module.proc.measureStart(HEAPU8.slice(bytes, bytes + n), seconds);
});
// The songs once measured, up to `max` into `out`: how many, 0 while measuring goes on (with
// `wait`, never: it waits for the end), -1 when it failed or was given up.
EM_JS(int, web_measure_poll, (int wait, void* out, int max), {
  return Asyncify.handleSleep(wakeUp => {
    Module.proc.measurePoll(wait !== 0, (songs) => {
      if (songs === null) { wakeUp(0); return; }
      if (songs.length === 0) { wakeUp(-1); return; }
      const n = Math.min(songs.length, max * 16);
      HEAPU8.set(songs.subarray(0, n), out);
      wakeUp(n / 16);
    });
  });
});
EM_JS(void, web_measure_stop, (), { Module.proc.measureStop(); });

// The worker's call: the songs of the module at `bytes` into `out` (at most `max`): how many,
// or -1 when libopenmpt cannot measure them within the memory bound.
extern "C" EMSCRIPTEN_KEEPALIVE int web_measure(const char* bytes, int n, dmp::Song* out,
                                                int max) {
  static_assert(sizeof(dmp::Song) == 16, "the page passes songs as 16 bytes each");
  dmp::BudgetForget();
  std::vector<dmp::Song> songs;
  if (!dmp::MeasureSongs(std::vector<char>(bytes, bytes + n), songs) || dmp::BudgetRefused()) {
    return -1;
  }
  const int count = std::min(static_cast<int>(songs.size()), max);
  std::memcpy(out, songs.data(), static_cast<std::size_t>(count) * sizeof(dmp::Song));
  return count;
}

namespace dmp {

SongMeasure::~SongMeasure() {
  if (state_ == State::kRunning) web_measure_stop();
}

void SongMeasure::Start(const std::vector<char>& bytes) {
  web_measure_start(bytes.data(), static_cast<int>(bytes.size()), kMeasureSeconds);
  state_ = State::kRunning;
}

void SongMeasure::Finish() {}

SongMeasure::State SongMeasure::Poll(bool wait, std::vector<Song>& songs) {
  if (state_ == State::kRunning) {
    std::vector<Song> got(kMaxSongs);
    const int n = web_measure_poll(wait ? 1 : 0, got.data(), static_cast<int>(kMaxSongs));
    if (n > 0) {
      got.resize(static_cast<std::size_t>(n));
      songs_ = std::move(got);
      state_ = State::kDone;
    } else if (n < 0) {
      state_ = State::kFailed;
    }
  }
  if (state_ == State::kDone) songs = songs_;
  return state_;
}

}  // namespace dmp
