// dmp on the page: the same player (options, module, songs, status screen, sink) as
// outside/dmp/main.cpp, on one thread, since the page's programs have no threads (those would
// need cross-origin isolation, which a plain static host does not give). The song is rendered
// a piece at a time between looks at the keys; the sound device holds the writer back as the
// sound is heard, and the page runs meanwhile.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "outside/dmp/options.h"
#include "outside/dmp/player.h"
#include "outside/dmp/render.h"
#include "outside/dmp/sink.h"
#include "outside/dmp/status.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

bool g_bound = false;  // the console is dmp's: PlatformStart has run

void BindConsole() {
  if (g_bound) return;
  PlatformStart("dmp");
  g_bound = true;
}

// Lines on standard error or output, names shown with their controls visible; the page is
// always the PC, so lines end in CR LF.
void Put(std::FILE* to, const std::string& lines) {
  const ShownOn on = host::StandardErrorShownOn();
  for (std::size_t at = 0; at <= lines.size();) {
    std::size_t nl = std::min(lines.find('\n', at), lines.size());
    std::string line = Shown(std::string_view(lines).substr(at, nl - at), on);
    std::fprintf(to, "%s\r\n", line.c_str());
    at = nl + 1;
  }
}

void Say(const std::string& line) { Put(stderr, line); }

constexpr char kHelp[] =
    "Plays a module (MOD, S3M, MTM, XM, IT, ...), every song in it in turn, with its progress\n"
    "on the console; Space pauses, Left and Right skip an order, PgUp and PgDn a song, Esc\n"
    "stops.\n"
    "  -sRATE        output rate in Hz, 8000 to 96000 (default 44100)\n"
    "  -cCHANNELS    1 (mono) or 2 (stereo, the default)\n"
    "  -t SECONDS    stop after this many seconds (at most 3600)\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "With DMP_WAV=OUT.wav in the environment the songs are rendered to that new file instead.";

constexpr auto kLineShown = std::chrono::seconds(4);
constexpr std::size_t kChunk = 1024;  // frames rendered at a time
constexpr auto kStatusEvery = std::chrono::milliseconds(150);
const char kUnmeasured[] = "songs not measured (past the player's bounds): only the first plays";

void ClearScreen() {
  if (!g_bound) return;
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  SetVideoMode(3);
}

// The one line of a failure, and exit code 1: before dmp has the screen on standard error;
// after, on the screen until a key (taken) or kLineShown, as inside vgaterm.
[[noreturn]] void Fail(const std::string& name, const std::string& reason, bool hold = false) {
  const std::string line = "dmp: " + name + ": " + reason;
  if (!g_bound && !hold) {
    Say(line);
    std::exit(1);
  }
  BindConsole();
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  Check(ConsoleWriteLine(Shown(line, ShownOn::kConsole)));
  const auto until = Clock::now() + kLineShown;
  while (Clock::now() < until) {
    if (!KeyWaiting()) continue;
    if (ReadKeyCode() == 0) ReadKeyCode();
    break;
  }
  PlatformExit(1);
}

void Draw(const dmp::Status& status, dmp::Screen& shown) {
  const dmp::Screen next = dmp::DrawStatus(status);
  static const std::string corner = "\x1b[" + std::to_string(dmp::kScreenRows) + ";" +
                                    std::to_string(dmp::kScreenColumns) + "H";
  Check(ConsoleWrite(dmp::Redraw(shown, next) + corner));
  shown = next;
}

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

void Play(const dmp::Options& opt) {
  dmp::Module module;
  std::string reason;
  if (!dmp::LoadModule(opt.file, module, reason)) Fail(opt.file, reason, reason == dmp::kTooLarge);
  std::unique_ptr<dmp::Sink> sink = dmp::OpenSink(opt.rate, opt.channels, reason);
  if (sink == nullptr) Fail(opt.file, reason, true);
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
  BindConsole();
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  dmp::Screen shown;
  Draw(status, shown);

  dmp::Player player(module, opt.rate, opt.channels, opt.limit_s);
  {
    dmp::SongMeasure measure;
    measure.Start(module.bytes);
    std::vector<char>().swap(module.bytes);
    std::vector<dmp::Song> songs;
    const bool done = measure.Poll(true, songs) == dmp::SongMeasure::State::kDone;
    player.SetSongs(done ? songs : std::vector<dmp::Song>{});
    if (!done) status.notes.push_back(std::string("dmp: ") + kUnmeasured);
  }

  sink->Start();
  std::vector<std::int16_t> buf(kChunk * static_cast<std::size_t>(opt.channels));
  float levels[2] = {0, 0};
  auto last_draw = Clock::now() - std::chrono::seconds(1);
  bool stop = false, finished = false;
  while (!stop && !finished) {
    while (!stop && KeyWaiting()) stop = !TakeKey(status, player, *sink);
    if (stop) break;
    if (status.paused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      const std::uint64_t mark = sink->Mark();
      const std::size_t got = player.Read(buf.data(), kChunk);
      dmp::PeakLevels(buf.data(), got, opt.channels, levels);
      finished = (got > 0 && !sink->Write(buf.data(), got, mark)) || player.Ended();
    }
    if (finished || Clock::now() - last_draw >= kStatusEvery) {
      last_draw = Clock::now();
      Follow(player, status, levels);
      Draw(status, shown);
    }
  }
  sink->Close(/*heard=*/!stop);
  g_sink_at_exit = nullptr;
  if (player.TooLarge()) Fail(opt.file, dmp::kTooLarge, true);
  ClearScreen();
}

void RenderToFile(const dmp::Options& opt, const std::string& wav) {
  dmp::Module module;
  std::string reason;
  if (!dmp::LoadModule(opt.file, module, reason)) Fail(opt.file, reason);
  dmp::SongMeasure measure;
  measure.Start(module.bytes);
  std::vector<char>().swap(module.bytes);
  std::vector<dmp::Song> songs;
  const bool done = measure.Poll(true, songs) == dmp::SongMeasure::State::kDone;
  if (!done) Say("dmp: " + opt.file + ": " + kUnmeasured);
  dmp::Player player(module, opt.rate, opt.channels, opt.limit_s);
  player.SetSongs(done ? songs : std::vector<dmp::Song>{});
  if (!dmp::RenderWav(player, wav, reason)) Fail(player.TooLarge() ? opt.file : wav, reason);
}

}  // namespace

int main(int argc, char** argv) {
  dmp::Options opt;
  std::string error;
  if (!dmp::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
    Say("dmp: " + error);
    Say(dmp::kUsage);
    return 2;
  }
  if (opt.ask == dmp::Ask::kVersion) {
    host::PrintVersion("dmp");
    return 0;
  }
  if (opt.ask == dmp::Ask::kHelp) {
    Put(stdout, std::string(dmp::kUsage) + "\n" + kHelp);
    return 0;
  }
  for (const std::string& note : opt.notes) Say(note);
  const std::string wav = GetEnv("DMP_WAV");
  if (!wav.empty()) {
    RenderToFile(opt, wav);
    return 0;
  }
  Play(opt);
  PlatformExit(0);
}
