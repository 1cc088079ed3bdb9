// dmp -sRATE -cCHANNELS FILE: plays a module through SDL2 audio with a status screen on the
// console, or, with DMP_WAV=OUT.wav in the environment, renders it to that file without any
// audio device. Not an option: the menu puts a pack's settings lines on the command line.
#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "outside/dmp/options.h"
#include "outside/dmp/render.h"
#include "outside/dmp/status.h"
#include "platform/platform.h"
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
// the device locked (SDL_LockAudioDevice) outside the callback.
struct Playback {
  dmp::Module* module = nullptr;
  int rate = 0, channels = 0;
  std::uint64_t frames_left = 0;  // the -t limit, in frames
  std::atomic<bool> ended{false};
  std::atomic<float> level[2] = {0.0f, 0.0f};
};

void FillAudio(void* user, Uint8* stream, int len) {
  auto* pb = static_cast<Playback*>(user);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  std::size_t frames = static_cast<std::size_t>(len) / (2 * pb->channels);
  std::size_t want = std::min<std::uint64_t>(frames, pb->frames_left);
  std::size_t got = pb->ended ? 0 : dmp::ReadFrames(*pb->module, pb->rate, pb->channels, out, want);
  pb->frames_left -= got;
  if (got < frames) {
    SDL_memset(out + got * pb->channels, 0, (frames - got) * 2 * pb->channels);
    pb->ended = true;
  }
  float levels[2];
  dmp::PeakLevels(out, got, pb->channels, levels);
  pb->level[0] = levels[0], pb->level[1] = levels[1];
}

// Sound libraries below SDL (ALSA above all) print their own complaints on stderr while a
// device is looked for; the user gets our one line instead.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(2)) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2), close(null);
  }
  ~QuietStderr() {
    if (saved_ >= 0) dup2(saved_, 2), close(saved_);
  }

 private:
  int saved_;
};

// 0 with the reason when there is no device to play on.
SDL_AudioDeviceID OpenDevice(Playback& pb, std::string& reason) {
  QuietStderr quiet;
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    reason = std::string("no audio device: ") + SDL_GetError();
    return 0;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = pb.rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(pb.channels);
  want.samples = 1024;
  want.callback = FillAudio;
  want.userdata = &pb;
  // No allowed changes: SDL converts to whatever the device wants.
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    reason = std::string("no audio device: ") + SDL_GetError();
    SDL_Quit();
  }
  return dev;
}

// Left/right: the previous or next order; past the last one the song is over.
void SkipOrder(SDL_AudioDeviceID dev, Playback& pb, int step) {
  SDL_LockAudioDevice(dev);
  openmpt_module* mod = pb.module->mod;
  int order = openmpt_module_get_current_order(mod) + step;
  if (order >= pb.module->orders) pb.ended = true;
  else openmpt_module_set_position_order_row(mod, std::max(0, order), 0);
  SDL_UnlockAudioDevice(dev);
}

void Play(const dmp::Options& opt, dmp::Module& module) {
  Playback pb;
  pb.module = &module;
  pb.rate = opt.rate;
  pb.channels = opt.channels;
  pb.frames_left = opt.limit_s > 0 ? static_cast<std::uint64_t>(opt.limit_s * opt.rate)
                                   : static_cast<std::uint64_t>(dmp::kMaxSeconds * opt.rate);
  std::string reason;
  SDL_AudioDeviceID dev = OpenDevice(pb, reason);
  if (dev == 0) FailWithoutSound(opt.file, reason);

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

  SDL_PauseAudioDevice(dev, 0);
  Uint32 last_draw = 0;
  bool stop = false;
  while (!stop && !pb.ended) {
    while (KeyWaiting()) {
      std::uint8_t key = ReadKeyCode();
      if (key == 27) {
        stop = true;
      } else if (key == ' ') {
        status.paused = !status.paused;
        SDL_PauseAudioDevice(dev, status.paused ? 1 : 0);
        if (status.paused) pb.level[0] = pb.level[1] = 0.0f;
      } else if (key == 0) {
        std::uint8_t scan = ReadKeyCode();
        if (scan == 75) SkipOrder(dev, pb, -1);  // left
        if (scan == 77) SkipOrder(dev, pb, +1);  // right
      }
    }
    Uint32 now = SDL_GetTicks();
    if (now - last_draw >= 150) {
      last_draw = now;
      SDL_LockAudioDevice(dev);
      status.order = openmpt_module_get_current_order(module.mod);
      status.row = openmpt_module_get_current_row(module.mod);
      status.rows = openmpt_module_get_pattern_num_rows(
          module.mod, openmpt_module_get_current_pattern(module.mod));
      status.elapsed_s = openmpt_module_get_position_seconds(module.mod);
      SDL_UnlockAudioDevice(dev);
      status.levels[0] = pb.level[0], status.levels[1] = pb.level[1];
      dmp::Screen next = dmp::DrawStatus(status);
      std::string bytes = dmp::Redraw(shown, next) + "\x1b[25;80H";
      Check(ConsoleWrite(bytes));
      shown = next;
    }
    SDL_Delay(20);
  }
  // The last buffer handed to the device still has to be heard.
  if (!stop) SDL_Delay(1000 * 1024 / opt.rate + 100);
  SDL_CloseAudioDevice(dev);
  SDL_Quit();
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
