// dmp -sRATE -cCHANNELS FILE: plays a module with a status screen on the console, through
// vgaterm's sound device inside vgaterm (VGATERM_SOUND) and SDL2 audio outside it, or, with
// DMP_WAV=OUT.wav in the environment, renders it to that file without any audio device. Not an
// option: the menu puts a pack's settings lines on the command line.
#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/dmp/options.h"
#include "outside/dmp/render.h"
#include "outside/dmp/status.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "posix/posix.h"

namespace {

// Lines written before the console is bound: vgaterm's pty does no LF -> CR LF.
void Put(std::FILE* to, const std::string& lines) {
  const char* end = InsideVgaterm() ? "\r\n" : "\n";
  for (std::size_t at = 0; at <= lines.size();) {
    std::size_t nl = std::min(lines.find('\n', at), lines.size());
    std::fprintf(to, "%.*s%s", static_cast<int>(nl - at), lines.data() + at, end);
    at = nl + 1;
  }
}

void Say(const std::string& line) { Put(stderr, line); }

constexpr char kHelp[] =
    "Plays a module (MOD, S3M, MTM, XM, IT, ...) with its progress on the console; Space\n"
    "pauses, Left and Right skip an order, Esc stops.\n"
    "  -sRATE        output rate in Hz, 8000 to 96000 (default 44100)\n"
    "  -cCHANNELS    1 (mono) or 2 (stereo, the default)\n"
    "  -t SECONDS    stop after this many seconds (at most 3600)\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "With DMP_WAV=OUT.wav in the environment the module is rendered to that new file instead.";

[[noreturn]] void Fail(const std::string& name, const std::string& reason) {
  Say("dmp: " + name + ": " + reason);
  std::exit(1);
}

// How long the line that there is no sound stays up when no key comes first.
constexpr auto kNoSoundShown = std::chrono::seconds(4);

// No device to play on. In a terminal the line stays where it is printed; inside vgaterm the
// menu's picture would replace it at once, so it stays on the screen until a key (taken, so
// the menu does not get it) or kNoSoundShown.
[[noreturn]] void FailWithoutSound(const std::string& name, const std::string& reason) {
  if (!InsideVgaterm()) Fail(name, reason);
  PlatformStart("dmp");
  Check(ConsoleWriteLine("dmp: " + name + ": " + reason));
  const auto until = std::chrono::steady_clock::now() + kNoSoundShown;
  while (std::chrono::steady_clock::now() < until) {
    if (!KeyWaiting()) continue;  // which waits a little for one
    if (ReadKeyCode() == 0) ReadKeyCode();  // a key without a character: its scan code too
    break;
  }
  PlatformExit(1);
}

// What the audio callback shares with the screen loop. The module itself is only touched with
// the speaker locked outside the callback.
struct Playback {
  dmp::Module* module = nullptr;
  int rate = 0, channels = 0;
  std::uint64_t frames_left = 0;  // the -t limit, in frames
  std::atomic<bool> ended{false};
  std::atomic<float> level[2] = {0.0f, 0.0f};
};

// The next frames of the song, at most `frames` (the -t limit counted), with their levels;
// fewer at the end, which sets `ended`.
std::size_t Render(Playback& pb, std::int16_t* out, std::size_t frames) {
  std::size_t want = std::min<std::uint64_t>(frames, pb.frames_left);
  std::size_t got = pb.ended ? 0 : dmp::ReadFrames(*pb.module, pb.rate, pb.channels, out, want);
  pb.frames_left -= got;
  if (got < frames) pb.ended = true;
  float levels[2];
  dmp::PeakLevels(out, got, pb.channels, levels);
  pb.level[0] = levels[0], pb.level[1] = levels[1];
  return got;
}

void FillAudio(void* user, Uint8* stream, int len) {
  auto* pb = static_cast<Playback*>(user);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  std::size_t frames = static_cast<std::size_t>(len) / (2 * pb->channels);
  std::size_t got = Render(*pb, out, frames);
  if (got < frames) SDL_memset(out + got * pb->channels, 0, (frames - got) * 2 * pb->channels);
}

// Where the sound goes: SDL's audio outside vgaterm, vgaterm's sound device inside it.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Start() = 0;
  // Paused, the sound stops at once.
  virtual void Pause(bool paused) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // With the speaker locked: what is queued goes, so a new place in the song is heard at once.
  virtual void Flush() = 0;
  // The end: `heard`, the last sound plays out; else it stops at once.
  virtual void Close(bool heard) = 0;
};

class SdlSpeaker final : public Speaker {
 public:
  // False with the reason when there is no device to play on.
  bool Open(Playback& pb, std::string& reason) {
    rate_ = pb.rate;
    posix::QuietStderr quiet;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
      reason = std::string("no audio device: ") + SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = pb.rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(pb.channels);
    want.samples = 1024;
    want.callback = FillAudio;
    want.userdata = &pb;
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
  void Lock() override { SDL_LockAudioDevice(dev_); }
  void Unlock() override { SDL_UnlockAudioDevice(dev_); }
  void Flush() override {}  // SDL holds one buffer, no more
  void Close(bool heard) override {
    // The last buffer handed to the device still has to be heard.
    if (heard) SDL_Delay(1000 * 1024 / rate_ + 100);
    SDL_CloseAudioDevice(dev_);
    SDL_Quit();
  }

 private:
  SDL_AudioDeviceID dev_ = 0;
  int rate_ = 0;
};

// vgaterm's sound device: a thread renders the song and writes it, held back by vgaterm as it
// is heard.
class DeviceSpeaker final : public Speaker {
 public:
  ~DeviceSpeaker() override { Close(false); }

  bool Open(Playback& pb, std::string& reason) {
    pb_ = &pb;
    if (!stream_.Open(static_cast<std::uint32_t>(pb.rate), static_cast<std::uint32_t>(pb.channels),
                      reason)) {
      reason = "no audio device: " + reason;
      return false;
    }
    thread_ = std::thread(&DeviceSpeaker::Run, this);
    return true;
  }
  void Start() override {
    std::lock_guard lock(mu_);
    started_ = true;
    wake_.notify_all();
  }
  void Pause(bool paused) override {
    std::lock_guard lock(mu_);
    paused_ = paused;
    if (paused) stream_.Flush();
    wake_.notify_all();
  }
  void Lock() override { mu_.lock(); }
  void Unlock() override { mu_.unlock(); }
  void Flush() override { stream_.Flush(); }
  void Close(bool heard) override {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
      if (!heard) stream_.Flush();
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    stream_.Close();
  }

 private:
  static constexpr std::size_t kChunk = 1024;  // frames rendered at a time

  void Run() {
    // Ctrl-Break and the ending signals are the screen loop's to take.
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    std::vector<std::int16_t> buf(kChunk * static_cast<std::size_t>(pb_->channels));
    for (;;) {
      std::size_t got;
      std::uint64_t mark;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [&] { return quit_ || (started_ && !paused_); });
        if (quit_) return;
        got = Render(*pb_, buf.data(), kChunk);
        mark = stream_.Mark();
      }
      // vgaterm is gone, or another stream took the device: the song is over here.
      if (got > 0 && !stream_.Write(buf.data(), got, mark)) pb_->ended = true;
      if (pb_->ended) return;
    }
  }

  Playback* pb_ = nullptr;
  SoundStream stream_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool started_ = false, paused_ = false, quit_ = false;
};

// Ctrl-Break ends dmp from within a key read: the sound stops with it, not a tenth of a second
// later.
Speaker* g_device_at_exit = nullptr;
void StopAtExit() {
  if (g_device_at_exit) g_device_at_exit->Close(false);
}

// Left/right: the previous or next order; past the last one the song is over.
void SkipOrder(Speaker& speaker, Playback& pb, int step) {
  speaker.Lock();
  openmpt_module* mod = pb.module->mod;
  int order = openmpt_module_get_current_order(mod) + step;
  if (order >= pb.module->orders) pb.ended = true;
  else openmpt_module_set_position_order_row(mod, std::max(0, order), 0);
  speaker.Flush();
  speaker.Unlock();
}

void Play(const dmp::Options& opt, dmp::Module& module) {
  Playback pb;
  pb.module = &module;
  pb.rate = opt.rate;
  pb.channels = opt.channels;
  pb.frames_left = opt.limit_s > 0 ? static_cast<std::uint64_t>(opt.limit_s * opt.rate)
                                   : static_cast<std::uint64_t>(dmp::kMaxSeconds * opt.rate);
  std::string reason;
  std::unique_ptr<Speaker> speaker;
  if (SoundStream::Offered()) {
    auto device = std::make_unique<DeviceSpeaker>();
    if (!device->Open(pb, reason)) FailWithoutSound(opt.file, reason);
    g_device_at_exit = device.get();
    std::atexit(StopAtExit);
    speaker = std::move(device);
  } else {
    auto sdl = std::make_unique<SdlSpeaker>();
    if (!sdl->Open(pb, reason)) FailWithoutSound(opt.file, reason);
    speaker = std::move(sdl);
  }

  PlatformStart("dmp");
  dmp::Status status;
  status.file = opt.file;
  status.title = module.title;
  status.format = module.format;
  status.module_channels = module.channels;
  status.rate = opt.rate;
  status.out_channels = opt.channels;
  status.orders = module.orders;
  status.total_s = module.duration_s;
  status.notes = opt.notes;
  dmp::Screen shown;
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));

  speaker->Start();
  Uint32 last_draw = 0;
  bool stop = false;
  while (!stop && !pb.ended) {
    while (KeyWaiting()) {
      std::uint8_t key = ReadKeyCode();
      if (key == 27) {
        stop = true;
      } else if (key == ' ') {
        status.paused = !status.paused;
        speaker->Pause(status.paused);
        if (status.paused) pb.level[0] = pb.level[1] = 0.0f;
      } else if (key == 0) {
        std::uint8_t scan = ReadKeyCode();
        if (scan == 75) SkipOrder(*speaker, pb, -1);  // left
        if (scan == 77) SkipOrder(*speaker, pb, +1);  // right
      }
    }
    Uint32 now = SDL_GetTicks();
    if (now - last_draw >= 150) {
      last_draw = now;
      speaker->Lock();
      status.order = openmpt_module_get_current_order(module.mod);
      status.row = openmpt_module_get_current_row(module.mod);
      status.rows = openmpt_module_get_pattern_num_rows(
          module.mod, openmpt_module_get_current_pattern(module.mod));
      status.elapsed_s = openmpt_module_get_position_seconds(module.mod);
      speaker->Unlock();
      status.levels[0] = pb.level[0], status.levels[1] = pb.level[1];
      dmp::Screen next = dmp::DrawStatus(status);
      std::string bytes = dmp::Redraw(shown, next) + "\x1b[25;80H";
      Check(ConsoleWrite(bytes));
      shown = next;
    }
    SDL_Delay(20);
  }
  speaker->Close(!stop);
  g_device_at_exit = nullptr;
  SetVideoMode(3);
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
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
    posix::PrintVersion("dmp");
    return 0;
  }
  if (opt.ask == dmp::Ask::kHelp) {
    Put(stdout, std::string(dmp::kUsage) + "\n" + kHelp);
    return 0;
  }
  for (const std::string& note : opt.notes) Say(note);

  dmp::Module module;
  std::string reason;
  if (!dmp::LoadModule(opt.file, module, reason)) Fail(opt.file, reason);

  const std::string wav = GetEnv("DMP_WAV");
  if (!wav.empty()) {
    if (!dmp::RenderWav(module, opt.rate, opt.channels, opt.limit_s, wav, reason)) Fail(wav, reason);
    return 0;
  }
  Play(opt, module);
  PlatformExit(0);
}
