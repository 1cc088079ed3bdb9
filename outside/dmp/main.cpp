// dmp -sRATE -cCHANNELS FILE: plays a module's songs with a status screen on the console,
// through vgaterm's sound device inside vgaterm (VGATERM_SOUND) and SDL2 audio outside it, or,
// with DMP_WAV=OUT.wav in the environment, renders them to that file without any audio device.
// Not an option: the menu puts a pack's settings lines on the command line.
//
// Everything libopenmpt does (loading, measuring, seeking, rendering) happens on the song
// thread; the main thread reads the keys and draws. A module can make libopenmpt work long, so
// the keys work all the while, and dmp ends without waiting for it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/dmp/front.h"
#include "outside/dmp/options.h"
#include "outside/dmp/player.h"
#include "outside/dmp/render.h"
#include "outside/dmp/sink.h"
#include "outside/dmp/status.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

using dmp::BindConsole;
using dmp::ClearScreen;
using dmp::Draw;
using dmp::Fail;
using dmp::kUnmeasured;

// The skips the keys ask for: Left and Right an order, PgUp and PgDn a song.
enum class Skip { kOrderBack, kOrderOn, kSongBack, kSongOn };

// What the song thread and the main thread share, under `mu`. It outlives the main thread's
// use on purpose: the song thread may still be inside libopenmpt when dmp ends.
struct Shared {
  dmp::Options opt;
  dmp::Module module;
  std::unique_ptr<dmp::Sink> sink;

  std::mutex mu;
  std::condition_variable to_song, to_main;
  // From the main thread.
  bool go = false, quit = false, paused = false;
  std::vector<Skip> skips;
  // From the song thread.
  enum class Stage { kLoading, kLoaded, kFailed } stage = Stage::kLoading;
  std::string reason;
  dmp::Player::Place place;
  float levels[2] = {0, 0};
  bool unmeasured = false;  // the songs could not be measured within the bounds
  bool finished = false, too_large = false;
};

constexpr std::size_t kChunk = 1024;  // frames rendered at a time

// Loads the module and starts measuring its songs, says how the load went, and waits for the
// main thread's go. False when there is nothing to play: the load failed, or dmp is ending.
bool LoadAndWait(Shared& sh, dmp::SongMeasure& measure) {
  std::string reason;
  const bool loaded = dmp::LoadModule(sh.opt.file, sh.module, reason);
  if (loaded) {
    measure.Start(sh.module.bytes);
    std::vector<char>().swap(sh.module.bytes);
  }
  std::unique_lock lock(sh.mu);
  sh.stage = loaded ? Shared::Stage::kLoaded : Shared::Stage::kFailed;
  sh.reason = reason;
  sh.to_main.notify_all();
  if (!loaded) return false;
  sh.to_song.wait(lock, [&] { return sh.go || sh.quit; });
  return !sh.quit;
}

// The measured songs to the player once they are there (or that there are none). At the end of
// the first song nothing can go on without them: then it waits (bounded).
void TakeSongs(Shared& sh, dmp::SongMeasure& measure, dmp::Player& player) {
  std::vector<dmp::Song> songs;
  const auto state = measure.Poll(player.Waiting(), songs);
  if (state == dmp::SongMeasure::State::kRunning) return;
  const bool done = state == dmp::SongMeasure::State::kDone;
  player.SetSongs(done ? songs : std::vector<dmp::Song>{});
  std::lock_guard lock(sh.mu);
  sh.unmeasured = !done;
}

// The skips asked for, when the player can skip; what the sink holds goes, so the new place is
// heard at once.
void ApplySkips(Shared& sh, const std::vector<Skip>& skips, dmp::Player& player) {
  if (skips.empty() || !player.CanSkip()) return;
  for (Skip skip : skips) {
    if (skip == Skip::kOrderBack || skip == Skip::kOrderOn) {
      player.SkipOrder(skip == Skip::kOrderBack ? -1 : 1);
    } else {
      player.SkipSong(skip == Skip::kSongBack ? -1 : 1);
    }
  }
  sh.sink->Flush();
}

// Plays the songs into the sink until they end, the sink is gone or dmp is ending.
void PlaySongs(Shared& sh, dmp::SongMeasure& measure, dmp::Player& player) {
  const int channels = sh.opt.channels;
  std::vector<std::int16_t> buf(kChunk * static_cast<std::size_t>(channels));
  for (;;) {
    std::vector<Skip> skips;
    bool paused;
    {
      // Keys are taken while paused too: a skip moves the place the song goes on from.
      std::unique_lock lock(sh.mu);
      sh.to_song.wait(lock, [&] { return sh.quit || !sh.paused || !sh.skips.empty(); });
      if (sh.quit) return;
      skips.swap(sh.skips);
      paused = sh.paused;
    }
    if (!player.Measured()) TakeSongs(sh, measure, player);
    ApplySkips(sh, skips, player);
    if (paused) {
      std::lock_guard lock(sh.mu);
      sh.place = player.Where();
      continue;
    }
    const std::uint64_t mark = sh.sink->Mark();
    const std::size_t got = player.Read(buf.data(), kChunk);
    float levels[2];
    dmp::PeakLevels(buf.data(), got, channels, levels);
    {
      std::lock_guard lock(sh.mu);
      sh.place = player.Where();
      sh.levels[0] = levels[0], sh.levels[1] = levels[1];
    }
    // vgaterm is gone, or another stream took the device: the song is over here.
    if (got > 0 && !sh.sink->Write(buf.data(), got, mark)) return;
    if (player.Ended()) return;
  }
}

void SongThread(Shared& sh) {
  host::LeaveSignalsToMainThread();
  dmp::SongMeasure measure;  // ends with this thread
  if (!LoadAndWait(sh, measure)) return;
  dmp::Player player(sh.module, sh.opt.rate, sh.opt.channels, sh.opt.limit_s);
  PlaySongs(sh, measure, player);
  std::lock_guard lock(sh.mu);
  sh.too_large = player.TooLarge();
  sh.finished = true;
  sh.to_main.notify_all();
}

// Ctrl-Break ends dmp from within a key read: the sound stops with it, whatever the song
// thread is doing.
dmp::Sink* g_sink_at_exit = nullptr;
void StopAtExit() {
  if (g_sink_at_exit) g_sink_at_exit->Flush();
}

// A key of the player's; false when it is Esc.
bool TakeKey(Shared& sh, dmp::Status& status) {
  const std::uint8_t key = ReadKeyCode();
  if (key == 27) return false;
  if (key == ' ') {
    std::lock_guard lock(sh.mu);
    sh.paused = status.paused = !status.paused;
    sh.to_song.notify_all();
  } else if (key == 0) {
    const std::uint8_t scan = ReadKeyCode();
    std::lock_guard lock(sh.mu);
    if (scan == ExtendedCode(Key::kLeft)) sh.skips.push_back(Skip::kOrderBack);
    if (scan == ExtendedCode(Key::kRight)) sh.skips.push_back(Skip::kOrderOn);
    if (scan == ExtendedCode(Key::kPgUp)) sh.skips.push_back(Skip::kSongBack);
    if (scan == ExtendedCode(Key::kPgDn)) sh.skips.push_back(Skip::kSongOn);
    sh.to_song.notify_all();
  }
  return true;
}

// How long a load may take before dmp takes the screen and reads Esc while it goes on. A
// quick one is waited for as it is, so a file that cannot be played is one line on standard
// error with the screen left alone.
constexpr auto kQuickLoad = std::chrono::milliseconds(200);

// How often the status screen is brought up to date while a song plays.
constexpr auto kStatusEvery = std::chrono::milliseconds(150);

// Never freed: see Shared. Held in a store the compiler keeps, so that it is held at exit too.
Shared* volatile g_shared = nullptr;

// Waits for the song thread's load: a quick one as it is, a longer one with the loading screen
// up and the keys read meanwhile (Esc ends dmp).
void AwaitLoad(Shared& sh, dmp::Status& status, dmp::Screen& shown) {
  auto loading = [&] {
    std::lock_guard lock(sh.mu);
    return sh.stage == Shared::Stage::kLoading;
  };
  {
    std::unique_lock lock(sh.mu);
    sh.to_main.wait_for(lock, kQuickLoad, [&] { return sh.stage != Shared::Stage::kLoading; });
  }
  if (!loading()) return;
  BindConsole();
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  status.loading = true;
  Draw(status, shown);
  while (loading()) {
    if (!KeyWaiting()) continue;  // which waits a little for one
    const std::uint8_t key = ReadKeyCode();
    if (key == 0) ReadKeyCode();  // a key without a character: its scan code too
    if (key == 27) {
      ClearScreen();
      PlatformExit(0);
    }
  }
  status.loading = false;
}

// The status screen's parts that the module and the options fix.
void DescribeModule(const Shared& sh, dmp::Status& status) {
  const dmp::Options& opt = sh.opt;
  status.title = sh.module.title;
  status.format = sh.module.format;
  status.module_channels = sh.module.channels;
  status.rate = opt.rate;
  status.out_channels = opt.channels;
  status.orders = sh.module.orders;
  status.length_s = std::numeric_limits<double>::quiet_NaN();
  status.notes = opt.notes;
}

// The status screen's moving parts, from where the song thread is; the note that the songs
// could not be measured, once. True when the songs have ended.
bool FollowSong(Shared& sh, dmp::Status& status, bool& noted) {
  std::lock_guard lock(sh.mu);
  const dmp::Player::Place& p = sh.place;
  status.song = p.song, status.songs = p.songs;
  status.order = p.order, status.row = p.row, status.rows = p.rows;
  status.elapsed_s = p.elapsed_s, status.length_s = p.length_s;
  status.levels[0] = status.paused ? 0.0f : sh.levels[0];
  status.levels[1] = status.paused ? 0.0f : sh.levels[1];
  if (sh.unmeasured && !noted) {
    status.notes.push_back(std::string("dmp: ") + kUnmeasured);
    noted = true;
  }
  return sh.finished;
}

// The status screen while the songs play, and their keys; true when Esc stopped them, false
// when they ended.
bool ShowPlaying(Shared& sh, dmp::Status& status, dmp::Screen& shown) {
  auto last_draw = Clock::now() - std::chrono::seconds(1);
  bool stop = false, finished = false, noted = false;
  while (!stop && !finished) {
    while (!stop && KeyWaiting()) stop = !TakeKey(sh, status);
    if (Clock::now() - last_draw >= kStatusEvery) {
      last_draw = Clock::now();
      finished = FollowSong(sh, status, noted);
      Draw(status, shown);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return stop;
}

// Esc: the sound stops now; the song thread gets a moment to end, not more.
void StopSongs(Shared& sh) {
  std::unique_lock lock(sh.mu);
  sh.quit = true;
  sh.to_song.notify_all();
  lock.unlock();
  sh.sink->Flush();
  lock.lock();
  sh.to_main.wait_for(lock, std::chrono::milliseconds(300), [&] { return sh.finished; });
}

void Play(const dmp::Options& opt) {
  g_shared = new Shared;
  Shared& sh = *g_shared;
  sh.opt = opt;
  std::thread(SongThread, std::ref(sh)).detach();

  dmp::Status status;
  status.file = opt.file;
  dmp::Screen shown;
  AwaitLoad(sh, status, shown);
  // Too large is said where it is read, as a missing sound device is: nothing else shows why
  // the music did not play.
  if (sh.stage == Shared::Stage::kFailed) Fail(opt.file, sh.reason, sh.reason == dmp::kTooLarge);

  std::string reason;
  sh.sink = dmp::OpenSink(opt.rate, opt.channels, reason);
  if (sh.sink == nullptr) Fail(opt.file, reason, true);
  dmp::Sink* sink = sh.sink.get();
  g_sink_at_exit = sink;
  std::atexit(StopAtExit);

  BindConsole();
  DescribeModule(sh, status);
  if (shown[0].empty()) Check(ConsoleWrite("\x1b[0m\x1b[2J"));

  sink->Start();
  {
    std::lock_guard lock(sh.mu);
    sh.go = true;
    sh.to_song.notify_all();
  }
  const bool stop = ShowPlaying(sh, status, shown);
  if (stop) StopSongs(sh);
  sink->Close(/*heard=*/!stop);
  g_sink_at_exit = nullptr;
  if (sh.too_large) Fail(opt.file, dmp::kTooLarge, true);
  ClearScreen();
}

}  // namespace

int main(int argc, char** argv) { return dmp::Main(argc, argv, Play); }
