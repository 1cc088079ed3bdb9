#include "outside/dmp/player.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "outside/dmp/options.h"

namespace dmp {

namespace {
constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
}  // namespace

Player::Player(Module& module, int rate, int channels, double limit_s)
    : module_(module),
      rate_(rate),
      channels_(channels),
      frames_left_(static_cast<std::uint64_t>(std::llround((limit_s > 0 ? limit_s : kMaxSeconds) * rate))) {}

void Player::SetSongs(std::vector<Song> songs) {
  measured_ = true;
  songs_ = std::move(songs);
  if (songs_.size() > kMaxSongs) songs_.resize(kMaxSongs);
  start_s_.assign(songs_.size(), kUnknown);
  if (waiting_) {
    waiting_ = false;
    EndOfSong();
  }
}

std::size_t Player::Read(std::int16_t* out, std::size_t frames) {
  std::size_t got = 0;
  while (got < frames && !ended_ && !waiting_) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(frames - got, frames_left_));
    if (want == 0) {
      ended_ = true;
      break;
    }
    const std::size_t n = ReadFrames(module_, rate_, channels_, out + got * channels_, want);
    got += n;
    frames_left_ -= n;
    if (n < want) {
      CheckMemory();
      if (!ended_) EndOfSong();
    }
  }
  return got;
}

void Player::EndOfSong() {
  if (!measured_) {
    waiting_ = true;
    return;
  }
  if (static_cast<std::size_t>(song_) + 1 >= songs_.size()) {
    ended_ = true;
    return;
  }
  StartSong(song_ + 1);
}

void Player::StartSong(int song) {
  song_ = song;
  offset_ = 0;  // selecting a song counts its seconds from its start
  if (openmpt_module_select_subsong(module_.mod, song) == 0) ended_ = true;
  CheckMemory();
}

void Player::Seek(int order, int row) {
  // The song's start in the count a seek gives, seen once.
  double& start = start_s_[static_cast<std::size_t>(song_)];
  if (std::isnan(start))
    start = openmpt_module_set_position_order_row(module_.mod, songs_[song_].order, songs_[song_].row);
  openmpt_module_set_position_order_row(module_.mod, order, row);
  offset_ = start;
  CheckMemory();
}

void Player::SkipOrder(int step) {
  if (!CanSkip()) return;
  const Song& song = songs_[static_cast<std::size_t>(song_)];
  const int order = openmpt_module_get_current_order(module_.mod) + step;
  if (order >= module_.orders) {
    EndOfSong();
  } else if (order <= song.order && step < 0) {
    Seek(song.order, song.row);
  } else {
    Seek(std::max(0, order), 0);
  }
}

void Player::SkipSong(int step) {
  if (!CanSkip()) return;
  const int song = std::max(0, song_ + step);
  if (static_cast<std::size_t>(song) >= songs_.size()) {
    ended_ = true;
    return;
  }
  StartSong(song);
}

void Player::CheckMemory() {
  if (!OutOfMemory(module_)) return;
  too_large_ = true;
  ended_ = true;
}

Player::Place Player::Where() const {
  Place p;
  openmpt_module* mod = module_.mod;
  p.song = song_;
  p.songs = static_cast<int>(songs_.size());
  p.order = openmpt_module_get_current_order(mod);
  p.row = openmpt_module_get_current_row(mod);
  p.rows = openmpt_module_get_pattern_num_rows(mod, openmpt_module_get_current_pattern(mod));
  p.elapsed_s = std::max(0.0, openmpt_module_get_position_seconds(mod) - offset_);
  p.length_s = songs_.empty() ? kUnknown : songs_[static_cast<std::size_t>(song_)].length_s;
  return p;
}

}  // namespace dmp
