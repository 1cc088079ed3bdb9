// The module side of dmp: loading a file with libopenmpt, measuring its songs, reading audio
// frames from it, and rendering to a WAV file. No console and no audio device here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct openmpt_module;

namespace dmp {

class Player;

struct Module {
  openmpt_module* mod = nullptr;
  std::vector<char> bytes;  // the file, kept for measuring its songs
  std::string title, format;
  int channels = 0;  // the module's own channels
  int orders = 0;

  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();
};

// The reason for a module past the memory bound.
constexpr char kTooLarge[] = "too large to play";

// Loads `path` (found without regard to case, as DOS would, when the exact name is missing):
// the whole file, and the module made from it without measuring its songs (libopenmpt's
// load.skip_subsongs_init), which a small file can make take gigabytes and minutes. False with
// a reason ("No such file or directory", "not a module libopenmpt can play", "too large to
// play" past the memory bound).
bool LoadModule(const std::string& path, Module& out, std::string& reason);

// Whether libopenmpt ran out of memory (the player's bound) in its last call on `m`, or an
// allocation was refused anywhere.
bool OutOfMemory(const Module& m);

// One of a module's songs (libopenmpt's subsongs): how long it plays and where it starts.
struct Song {
  double length_s = 0;  // infinite for a song that never ends
  int order = 0, row = 0;
};

// A module's songs beyond this many are not played.
constexpr std::size_t kMaxSongs = 256;
// Measuring a module's songs is given up after this much processor time.
constexpr int kMeasureSeconds = 4;

// The songs of a module file as libopenmpt finds them (at most kMaxSongs), measured here:
// as long and as large as the file makes it. False when libopenmpt cannot.
bool MeasureSongs(const std::vector<char>& bytes, std::vector<Song>& songs);

// MeasureSongs in a process of its own while the module plays: it is given up after
// kMeasureSeconds of processor time or at the memory bound, and ends with its owner.
class SongMeasure {
 public:
  enum class State { kRunning, kDone, kFailed };

  SongMeasure() = default;
  SongMeasure(const SongMeasure&) = delete;
  SongMeasure& operator=(const SongMeasure&) = delete;
  ~SongMeasure();

  void Start(const std::vector<char>& bytes);
  // How it went, waiting for the end when `wait`; kDone fills `songs`.
  State Poll(bool wait, std::vector<Song>& songs);

 private:
  void Finish();

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string got_;
  State state_ = State::kFailed;
  std::vector<Song> songs_;
};

// Reads up to `frames` frames of 16-bit audio at `rate` in `channels` (1 or 2, interleaved);
// fewer at the end of the song, 0 after it.
std::size_t ReadFrames(Module& m, int rate, int channels, std::int16_t* buf, std::size_t frames);

// Peak level of each channel in a buffer, 0 to 1.
void PeakLevels(const std::int16_t* buf, std::size_t frames, int channels, float levels[2]);

// Renders what the player plays, every song in turn, to a new 16-bit PCM WAV file (an existing
// one is refused). A failed write removes the file. False with a reason.
bool RenderWav(Player& player, const std::string& path, std::string& reason);

}  // namespace dmp
