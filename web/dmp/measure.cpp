// SongMeasure on the page: the page has no processes, so the songs are measured here, at once,
// before the first one plays. The memory bound holds (new.cpp); the processor time is the
// browser's to bound.
#include "outside/dmp/memory.h"
#include "outside/dmp/render.h"

namespace dmp {

SongMeasure::~SongMeasure() = default;

void SongMeasure::Start(const std::vector<char>& bytes) {
  BudgetForget();
  state_ = MeasureSongs(bytes, songs_) && !BudgetRefused() ? State::kDone : State::kFailed;
  if (state_ == State::kFailed) songs_.clear();
}

void SongMeasure::Finish() {}

SongMeasure::State SongMeasure::Poll(bool, std::vector<Song>& songs) {
  if (state_ == State::kDone) songs = songs_;
  return state_;
}

}  // namespace dmp
