// dmp -sRATE -cCHANNELS FILE: plays a module's songs with a status screen on the console,
// through vgaterm's sound device inside vgaterm (VGATERM_SOUND) and SDL2 audio outside it, or,
// with DMP_WAV=OUT.wav in the environment, renders them to that file without any audio device.
// Not an option: the menu puts a pack's settings lines on the command line.
//
// Everything libopenmpt does (loading, measuring, seeking, rendering) happens on the song
// thread; the main thread reads the keys and draws. A module can make libopenmpt work long, so
// the keys work all the while, and dmp ends without waiting for it.
#include <SDL.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/dmp/options.h"
#include "outside/dmp/player.h"
#include "outside/dmp/render.h"
#include "outside/dmp/status.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/sound.h"

namespace {

using Clock = std::chrono::steady_clock;

bool g_bound = false;  // the console is dmp's: PlatformStart has run

void BindConsole() {
  if (g_bound) return;
  PlatformStart("dmp");
  g_bound = true;
}

// Lines on standard error or output, names in them shown with their controls visible. Once
// the console is bound, and always inside vgaterm, lines end in CR LF: the pty does no
// LF -> CR LF then.
void Put(std::FILE* to, const std::string& lines) {
  const bool raw = InsideVgaterm() || g_bound;
  const ShownOn on = host::StandardErrorShownOn();
  for (std::size_t at = 0; at <= lines.size();) {
    std::size_t nl = std::min(lines.find('\n', at), lines.size());
    std::string line = Shown(std::string_view(lines).substr(at, nl - at), on);
    std::fprintf(to, "%s%s", line.c_str(), raw ? "\r\n" : "\n");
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

// How long a line that dmp cannot go on stays up when no key comes first.
constexpr auto kLineShown = std::chrono::seconds(4);

// Clears the status screen, if it is up, for good.
void ClearScreen() {
  if (!g_bound) return;
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  SetVideoMode(3);
}

// The one line of a failure, and exit code 1. In a terminal the line stays where it is
// printed; inside vgaterm, once dmp has the screen (or without sound, which is found only
// then), the menu's picture would replace it at once, so it stays on the screen until a key
// (taken, so the menu does not get it) or kLineShown.
[[noreturn]] void Fail(const std::string& name, const std::string& reason, bool hold = false) {
  const std::string line = "dmp: " + name + ": " + reason;
  if (!InsideVgaterm() || (!g_bound && !hold)) {
    ClearScreen();
    Say(line);
    if (g_bound) PlatformExit(1);
    std::exit(1);
  }
  BindConsole();
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  Check(ConsoleWriteLine(Shown(line, ShownOn::kConsole)));
  const auto until = Clock::now() + kLineShown;
  while (Clock::now() < until) {
    if (!KeyWaiting()) continue;  // which waits a little for one
    if (ReadKeyCode() == 0) ReadKeyCode();  // a key without a character: its scan code too
    break;
  }
  PlatformExit(1);
}

// Where the sound goes: SDL's audio outside vgaterm, vgaterm's sound device inside it. The
// song thread writes to it; Flush and Pause come from the main thread.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Start() = 0;
  // Paused, the sound stops at once.
  virtual void Pause(bool paused) = 0;
  // A mark for frames about to be rendered: if a Flush comes after it, Write drops them.
  virtual std::uint64_t Mark() = 0;
  // Blocks while the sink holds all it takes; false when the device is gone.
  virtual bool Write(const std::int16_t* frames, std::size_t count, std::uint64_t mark) = 0;
  // From any thread: what is queued goes, so a new place in the song is heard at once.
  virtual void Flush() = 0;
  // The end. `heard`: the writer is done and the last sound plays out; else it stops at once
  // (the writer may still be busy).
  virtual void Close(bool heard) = 0;
};

// SDL pulls from a small queue the song thread fills, so its callback never waits on
// libopenmpt.
class SdlSink final : public Sink {
 public:
  bool Open(int rate, int channels, std::string& reason) {
    rate_ = rate;
    channels_ = channels;
    host::QuietStderr quiet;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
      reason = std::string("no audio device: ") + SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = kDeviceFrames;
    want.callback = Pull;
    want.userdata = this;
    // No allowed changes: SDL converts to whatever the device wants.
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev_ == 0) {
      reason = std::string("no audio device: ") + SDL_GetError();
      SDL_Quit();
      return false;
    }
    return true;
  }
  void Start() override { SDL_PauseAudioDevice(dev_, 0); }
  void Pause(bool paused) override { SDL_PauseAudioDevice(dev_, paused ? 1 : 0); }
  std::uint64_t Mark() override {
    std::lock_guard lock(mu_);
    return flushes_;
  }
  bool Write(const std::int16_t* frames, std::size_t count, std::uint64_t mark) override {
    std::unique_lock lock(mu_);
    const std::size_t samples = count * static_cast<std::size_t>(channels_);
    const std::size_t room = kQueueFrames * static_cast<std::size_t>(channels_);
    for (std::size_t at = 0; at < samples;) {
      space_.wait(lock, [&] { return closed_ || mark != flushes_ || queue_.size() < room; });
      if (closed_ || mark != flushes_) return true;
      const std::size_t take = std::min(samples - at, room - queue_.size());
      queue_.insert(queue_.end(), frames + at, frames + at + take);
      at += take;
    }
    return true;
  }
  void Flush() override {
    std::lock_guard lock(mu_);
    ++flushes_;
    queue_.clear();
    space_.notify_all();
  }
  void Close(bool heard) override {
    if (heard) {
      // What is queued, then the last buffer handed to the device, still has to be heard.
      std::unique_lock lock(mu_);
      space_.wait_for(lock, std::chrono::seconds(1), [&] { return queue_.empty(); });
      lock.unlock();
      SDL_Delay(1000 * kDeviceFrames / rate_ + 100);
    }
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      queue_.clear();
      space_.notify_all();
    }
    SDL_CloseAudioDevice(dev_);
    SDL_Quit();
  }

 private:
  static constexpr int kDeviceFrames = 1024;
  static constexpr std::size_t kQueueFrames = 2048;

  static void Pull(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlSink*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const std::size_t want = static_cast<std::size_t>(len) / 2;
    std::lock_guard lock(self->mu_);
    const std::size_t got = std::min(want, self->queue_.size());
    std::copy_n(self->queue_.begin(), got, out);
    self->queue_.erase(self->queue_.begin(), self->queue_.begin() + static_cast<long>(got));
    std::fill(out + got, out + want, std::int16_t{0});
    self->space_.notify_all();
  }

  SDL_AudioDeviceID dev_ = 0;
  int rate_ = 0, channels_ = 0;
  std::mutex mu_;
  std::condition_variable space_;
  std::deque<std::int16_t> queue_;
  std::uint64_t flushes_ = 0;
  bool closed_ = false;
};

// vgaterm's sound device: the song thread writes the stream, held back by vgaterm as it is
// heard.
class DeviceSink final : public Sink {
 public:
  bool Open(int rate, int channels, std::string& reason) {
    if (!stream_.Open(static_cast<std::uint32_t>(rate), static_cast<std::uint32_t>(channels),
                      reason)) {
      reason = "no audio device: " + reason;
      return false;
    }
    return true;
  }
  void Start() override {}
  void Pause(bool paused) override {
    if (paused) stream_.Flush();
  }
  std::uint64_t Mark() override { return stream_.Mark(); }
  bool Write(const std::int16_t* frames, std::size_t count, std::uint64_t mark) override {
    return stream_.Write(frames, count, mark);
  }
  void Flush() override { stream_.Flush(); }
  void Close(bool heard) override {
    // A write may still be under way when it is not heard: the stream goes with dmp.
    if (heard) stream_.Close();
    else stream_.Flush();
  }

 private:
  SoundStream stream_;
};

// The skips the keys ask for: Left and Right an order, PgUp and PgDn a song.
enum class Skip { kOrderBack, kOrderOn, kSongBack, kSongOn };

// What the song thread and the main thread share, under `mu`. It outlives the main thread's
// use on purpose: the song thread may still be inside libopenmpt when dmp ends.
struct Shared {
  dmp::Options opt;
  dmp::Module module;
  std::unique_ptr<Sink> sink;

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

const char kUnmeasured[] = "songs not measured (past the player's bounds): only the first plays";

void SongThread(Shared& sh) {
  // Ctrl-Break and the ending signals are the main thread's to take.
  sigset_t block;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);

  std::string reason;
  const bool loaded = dmp::LoadModule(sh.opt.file, sh.module, reason);
  dmp::SongMeasure measure;  // ends with this thread
  if (loaded) {
    measure.Start(sh.module.bytes);
    std::vector<char>().swap(sh.module.bytes);
  }
  {
    std::unique_lock lock(sh.mu);
    sh.stage = loaded ? Shared::Stage::kLoaded : Shared::Stage::kFailed;
    sh.reason = reason;
    sh.to_main.notify_all();
    if (!loaded) return;
    sh.to_song.wait(lock, [&] { return sh.go || sh.quit; });
    if (sh.quit) return;
  }

  const dmp::Options& opt = sh.opt;
  dmp::Player player(sh.module, opt.rate, opt.channels, opt.limit_s);
  std::vector<std::int16_t> buf(kChunk * static_cast<std::size_t>(opt.channels));
  std::vector<dmp::Song> songs;
  for (;;) {
    std::vector<Skip> skips;
    bool paused;
    {
      // Keys are taken while paused too: a skip moves the place the song goes on from.
      std::unique_lock lock(sh.mu);
      sh.to_song.wait(lock, [&] { return sh.quit || !sh.paused || !sh.skips.empty(); });
      if (sh.quit) break;
      skips.swap(sh.skips);
      paused = sh.paused;
    }
    if (!player.Measured()) {
      // At the end of the first song nothing can go on without them: wait (bounded).
      const auto state = measure.Poll(player.Waiting(), songs);
      if (state != dmp::SongMeasure::State::kRunning) {
        const bool done = state == dmp::SongMeasure::State::kDone;
        player.SetSongs(done ? songs : std::vector<dmp::Song>{});
        std::lock_guard lock(sh.mu);
        sh.unmeasured = !done;
      }
    }
    if (!skips.empty() && player.CanSkip()) {
      for (Skip skip : skips) {
        if (skip == Skip::kOrderBack || skip == Skip::kOrderOn) {
          player.SkipOrder(skip == Skip::kOrderBack ? -1 : 1);
        } else {
          player.SkipSong(skip == Skip::kSongBack ? -1 : 1);
        }
      }
      sh.sink->Flush();
    }
    if (paused) {
      std::lock_guard lock(sh.mu);
      sh.place = player.Where();
      continue;
    }
    const std::uint64_t mark = sh.sink->Mark();
    const std::size_t got = player.Read(buf.data(), kChunk);
    float levels[2];
    dmp::PeakLevels(buf.data(), got, opt.channels, levels);
    {
      std::lock_guard lock(sh.mu);
      sh.place = player.Where();
      sh.levels[0] = levels[0], sh.levels[1] = levels[1];
    }
    // vgaterm is gone, or another stream took the device: the song is over here.
    if (got > 0 && !sh.sink->Write(buf.data(), got, mark)) break;
    if (player.Ended()) break;
  }
  std::lock_guard lock(sh.mu);
  sh.too_large = player.TooLarge();
  sh.finished = true;
  sh.to_main.notify_all();
}

// Ctrl-Break ends dmp from within a key read: the sound stops with it, whatever the song
// thread is doing.
Sink* g_sink_at_exit = nullptr;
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

void Draw(const dmp::Status& status, dmp::Screen& shown) {
  const dmp::Screen next = dmp::DrawStatus(status);
  // The cursor out of the way, in the bottom right corner.
  static const std::string corner = "\x1b[" + std::to_string(dmp::kScreenRows) + ";" +
                                    std::to_string(dmp::kScreenColumns) + "H";
  Check(ConsoleWrite(dmp::Redraw(shown, next) + corner));
  shown = next;
}

// How long a load may take before dmp takes the screen and reads Esc while it goes on. A
// quick one is waited for as it is, so a file that cannot be played is one line on standard
// error with the screen left alone.
constexpr auto kQuickLoad = std::chrono::milliseconds(200);

Shared* g_shared = nullptr;  // never freed: see Shared

void Play(const dmp::Options& opt) {
  Shared& sh = *(g_shared = new Shared);
  sh.opt = opt;
  std::thread(SongThread, std::ref(sh)).detach();

  dmp::Status status;
  status.file = opt.file;
  dmp::Screen shown;
  auto loading = [&] {
    std::lock_guard lock(sh.mu);
    return sh.stage == Shared::Stage::kLoading;
  };
  {
    std::unique_lock lock(sh.mu);
    sh.to_main.wait_for(lock, kQuickLoad, [&] { return sh.stage != Shared::Stage::kLoading; });
  }
  if (loading()) {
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
  // Too large is said where it is read, as a missing sound device is: nothing else shows why
  // the music did not play.
  if (sh.stage == Shared::Stage::kFailed) Fail(opt.file, sh.reason, sh.reason == dmp::kTooLarge);

  std::string reason;
  if (SoundStream::Offered()) {
    auto device = std::make_unique<DeviceSink>();
    if (!device->Open(opt.rate, opt.channels, reason)) Fail(opt.file, reason, true);
    sh.sink = std::move(device);
  } else {
    auto sdl = std::make_unique<SdlSink>();
    if (!sdl->Open(opt.rate, opt.channels, reason)) Fail(opt.file, reason, true);
    sh.sink = std::move(sdl);
  }
  Sink* sink = sh.sink.get();
  g_sink_at_exit = sink;
  std::atexit(StopAtExit);

  BindConsole();
  status.title = sh.module.title;
  status.format = sh.module.format;
  status.module_channels = sh.module.channels;
  status.rate = opt.rate;
  status.out_channels = opt.channels;
  status.orders = sh.module.orders;
  status.length_s = std::numeric_limits<double>::quiet_NaN();
  status.notes = opt.notes;
  if (shown[0].empty()) Check(ConsoleWrite("\x1b[0m\x1b[2J"));

  sink->Start();
  {
    std::lock_guard lock(sh.mu);
    sh.go = true;
    sh.to_song.notify_all();
  }
  auto last_draw = Clock::now() - std::chrono::seconds(1);
  bool stop = false, finished = false, noted = false;
  while (!stop && !finished) {
    while (!stop && KeyWaiting()) stop = !TakeKey(sh, status);
    if (Clock::now() - last_draw >= std::chrono::milliseconds(150)) {
      last_draw = Clock::now();
      {
        std::lock_guard lock(sh.mu);
        finished = sh.finished;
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
      }
      Draw(status, shown);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (stop) {
    // The sound stops now; the song thread gets a moment to end, not more.
    std::unique_lock lock(sh.mu);
    sh.quit = true;
    sh.to_song.notify_all();
    lock.unlock();
    sink->Flush();
    lock.lock();
    sh.to_main.wait_for(lock, std::chrono::milliseconds(300), [&] { return sh.finished; });
    finished = sh.finished;
  }
  sink->Close(!stop && finished);
  g_sink_at_exit = nullptr;
  if (sh.too_large) Fail(opt.file, dmp::kTooLarge, true);
  ClearScreen();
}

// DMP_WAV: the module loaded and its songs measured, then all of them rendered.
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
