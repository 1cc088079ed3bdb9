// dmp on the page: the same player (options, module, songs, status screen, sink) as
// outside/dmp/main.cpp, on one thread, since the page's programs have no threads (those would
// need cross-origin isolation, which a plain static host does not give). The song is rendered
// a piece at a time between looks at the keys; the sound device holds the writer back as the
// sound is heard, and the page runs meanwhile. The songs are measured in a worker meanwhile
// (measure.cpp).
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "outside/dmp/front.h"
#include "outside/dmp/player.h"
#include "outside/dmp/render.h"
#include "outside/dmp/sink.h"
#include "outside/dmp/status.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 1024;  // frames rendered at a time
constexpr auto kStatusEvery = std::chrono::milliseconds(150);

dmp::Sink* g_sink_at_exit = nullptr;
void StopAtExit() {
  if (g_sink_at_exit) g_sink_at_exit->Flush();
}

// A key of the player's: false when it is Esc.
bool TakeKey(dmp::Status& status, dmp::Player& player, dmp::Sink& sink) {
  const std::uint8_t key = ReadKeyCode();
  if (key == 27) return false;
  if (key == ' ') status.paused = !status.paused;
  if (key != 0) return true;
  const std::uint8_t scan = ReadKeyCode();
  if (!player.CanSkip()) return true;
  if (scan == ExtendedCode(Key::kLeft)) player.SkipOrder(-1);
  else if (scan == ExtendedCode(Key::kRight)) player.SkipOrder(1);
  else if (scan == ExtendedCode(Key::kPgUp)) player.SkipSong(-1);
  else if (scan == ExtendedCode(Key::kPgDn)) player.SkipSong(1);
  else return true;
  sink.Flush();  // the new place is heard at once
  return true;
}

void Follow(const dmp::Player& player, dmp::Status& status, const float levels[2]) {
  const dmp::Player::Place p = player.Where();
  status.song = p.song, status.songs = p.songs;
  status.order = p.order, status.row = p.row, status.rows = p.rows;
  status.elapsed_s = p.elapsed_s, status.length_s = p.length_s;
  status.levels[0] = status.paused ? 0.0f : levels[0];
  status.levels[1] = status.paused ? 0.0f : levels[1];
}

// The measured songs to the player once they are there (or that there are none). At the end of
// the first song nothing can go on without them: then it waits (bounded).
void TakeSongs(dmp::SongMeasure& measure, dmp::Player& player, dmp::Status& status) {
  std::vector<dmp::Song> songs;
  const auto state = measure.Poll(player.Waiting(), songs);
  if (state == dmp::SongMeasure::State::kRunning) return;
  const bool done = state == dmp::SongMeasure::State::kDone;
  player.SetSongs(done ? songs : std::vector<dmp::Song>{});
  if (!done) status.notes.push_back(std::string("dmp: ") + dmp::kUnmeasured);
}

void Play(const dmp::Options& opt) {
  dmp::Module module;
  std::string reason;
  if (!dmp::LoadModule(opt.file, module, reason)) {
    dmp::Fail(opt.file, reason, reason == dmp::kTooLarge);
  }
  std::unique_ptr<dmp::Sink> sink = dmp::OpenSink(opt.rate, opt.channels, reason);
  if (sink == nullptr) dmp::Fail(opt.file, reason, true);
  g_sink_at_exit = sink.get();
  std::atexit(StopAtExit);

  dmp::Status status;
  status.file = opt.file;
  status.title = module.title;
  status.format = module.format;
  status.module_channels = module.channels;
  status.rate = opt.rate;
  status.out_channels = opt.channels;
  status.orders = module.orders;
  status.length_s = std::numeric_limits<double>::quiet_NaN();
  status.notes = opt.notes;
  dmp::BindConsole();
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  dmp::Screen shown;
  dmp::Draw(status, shown);

  dmp::SongMeasure measure;
  measure.Start(module.bytes);
  std::vector<char>().swap(module.bytes);
  dmp::Player player(module, opt.rate, opt.channels, opt.limit_s);
  sink->Start();
  std::vector<std::int16_t> buf(kChunk * static_cast<std::size_t>(opt.channels));
  float levels[2] = {0, 0};
  auto last_draw = Clock::now() - std::chrono::seconds(1);
  bool stop = false, finished = false;
  while (!stop && !finished) {
    while (!stop && KeyWaiting()) stop = !TakeKey(status, player, *sink);
    if (stop) break;
    if (!player.Measured()) TakeSongs(measure, player, status);
    if (status.paused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      const std::uint64_t mark = sink->Mark();
      const std::size_t got = player.Read(buf.data(), kChunk);
      dmp::PeakLevels(buf.data(), got, opt.channels, levels);
      // The page's sound device is gone, or another stream took it: the song is over here.
      finished = (got > 0 && !sink->Write(buf.data(), got, mark)) || player.Ended();
    }
    if (finished || Clock::now() - last_draw >= kStatusEvery) {
      last_draw = Clock::now();
      Follow(player, status, levels);
      dmp::Draw(status, shown);
    }
  }
  sink->Close(/*heard=*/!stop);
  g_sink_at_exit = nullptr;
  if (player.TooLarge()) dmp::Fail(opt.file, dmp::kTooLarge, true);
  dmp::ClearScreen();
}

}  // namespace

int main(int argc, char** argv) { return dmp::Main(argc, argv, Play); }
