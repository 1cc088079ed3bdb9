// A module's songs played one after the other, as the player and its WAV rendering hear them:
// the first from the module's start at once, the others once the songs are measured. Skipping
// orders and songs waits for that too: each is a seek, which costs libopenmpt about what
// measuring the songs does, so it is done only for a module whose measuring was bounded.
#pragma once

#include <cstdint>
#include <vector>

#include "outside/dmp/render.h"

namespace dmp {

class Player {
 public:
  // Plays at most `limit_s` seconds of all songs together (0: kMaxSeconds).
  Player(Module& module, int rate, int channels, double limit_s);

  // The measured songs, or none when they could not be measured: then the first plays alone.
  void SetSongs(std::vector<Song> songs);
  bool Measured() const { return measured_; }
  // At the end of the first song, waiting for SetSongs to know what comes next.
  bool Waiting() const { return waiting_; }

  // The next frames, going on to the next song at each song's end; fewer only when Waiting,
  // at the end of the last song or of the time, or when libopenmpt ran out of memory.
  std::size_t Read(std::int16_t* out, std::size_t frames);

  // The previous or next order (Left on the song's first one goes to its start, Right past
  // the module's last one to the next song), and the previous or next song (PgUp on the first
  // one starts it again, PgDn on the last one is the end). Nothing before the songs are
  // measured, or when they could not be.
  void SkipOrder(int step);
  void SkipSong(int step);

  // Whether SkipOrder and SkipSong can do anything now.
  bool CanSkip() const { return !songs_.empty() && !ended_ && !waiting_; }
  bool Ended() const { return ended_; }
  bool TooLarge() const { return too_large_; }

  struct Place {
    int song = 0, songs = 0;  // songs: 0 until measured (or when they could not be)
    int order = 0, row = 0, rows = 0;
    double elapsed_s = 0;  // in the song
    double length_s = 0;   // NaN when not known
  };
  Place Where() const;

  int rate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  void EndOfSong();
  void StartSong(int song);
  void Seek(int order, int row);
  void CheckMemory();

  Module& module_;
  int rate_, channels_;
  std::uint64_t frames_left_;
  std::vector<Song> songs_;
  bool measured_ = false, waiting_ = false, ended_ = false, too_large_ = false;
  int song_ = 0;
  // libopenmpt's position is counted from the start of the song after StartSong, and from the
  // start of the order list after a seek; elapsed time is the position less offset_.
  double offset_ = 0;
  std::vector<double> start_s_;  // where each song starts in the second count, NaN until seen
};

}  // namespace dmp
