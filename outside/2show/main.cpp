// 2show /v FILE.gif: shows a GIF picture full screen in the 320x200 picture mode until a key is
// pressed; an animation plays round until then. Back in text mode at the end. A key also ends
// a file that takes long to open or to compose (the movie asks between stretches of work).
#include <cstdio>
#include <cstring>
#include <string>

#include "outside/2show/gifview.h"
#include "outside/failure.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

constexpr host::Usage kUsage = {
    "2show", "usage: 2show /v FILE.gif\n",
    "Shows a GIF full screen in the 320x200, 256-colour picture mode until a key is pressed;\n"
    "an animation plays round until then. The file is found without regard to case.\n"};

// A line on standard error. Names in it come from the pack: their controls are shown visibly.
void Say(const std::string& line) {
  std::fprintf(stderr, "%s\n", Shown(line, host::StandardErrorShownOn()).c_str());
}

[[noreturn]] void UsageError(const std::string& what) { host::UsageError(kUsage, what); }

bool IsSlashV(const std::string& arg) { return arg == "/v" || arg == "/V"; }

// The one file of "/v FILE"; ends the program on anything else.
std::string FileArgument(int argc, char** argv) {
  if (argc < 2) UsageError("no file given");
  const std::string first = argv[1];
  if (!IsSlashV(first)) {
    if (first[0] == '-' || first[0] == '/') UsageError("unknown option " + first);
    UsageError("no /v before " + first);
  }
  if (argc < 3) UsageError("/v needs a file");
  if (argc > 3) UsageError(std::string("more than one file: ") + argv[2] + ", " + argv[3]);
  return argv[2];
}

// Writes the DAC entries that differ from what it holds; all of them after a mode set.
void LoadPalette(const gifview::Screen& screen, gifview::Screen& dac, bool all) {
  int k = 0;
  while (k < 256) {
    if (!all && screen.palette[k] == dac.palette[k]) {
      ++k;
      continue;
    }
    OutPort(kDacWriteIndex, std::uint8_t(k));  // the index steps on after each blue
    while (k < 256 && (all || !(screen.palette[k] == dac.palette[k]))) {
      OutPort(kDacData, screen.palette[k].r >> 2);
      OutPort(kDacData, screen.palette[k].g >> 2);
      OutPort(kDacData, screen.palette[k].b >> 2);
      dac.palette[k] = screen.palette[k];
      ++k;
    }
  }
}

// Takes a key; a key without a character leaves its scan code behind, which is taken too so
// that it does not reach the program that started us.
void TakeKey() {
  if (ReadKeyCode() == 0) ReadKeyCode();
}

// Waits `delay_cs` hundredths, or less if a key comes; true when it did.
bool WaitOrKey(int delay_cs) { return AwaitKey(delay_cs * 10); }

}  // namespace

int main(int argc, char** argv) {
  // A DOS caller's first word is /v: --help and --version stand only there.
  if (host::AnswerHelp(argc, argv, kUsage)) return 0;
  PlatformStart("2show");
  std::string name = FileArgument(argc, argv), path;
  if (ResolveDosName(name, path) != 0) path = name;  // let the open below say what is wrong
  gifview::Movie movie;
  movie.StopWhen(KeyWaiting);
  std::string error;
  if (!movie.Open(path, error)) {
    if (movie.Stopped()) {
      TakeKey();
      PlatformExit(0);
    }
    const std::string line = "2show: " + name + ": " + error;
    if (InsideVgaterm()) outside::HoldFailureLine(line);
    Say(line);
    PlatformExit(1);
  }

  gifview::Screen frame, dac;
  int delay_cs = 0;
  SetVideoMode(19);
  bool first = true;
  for (;;) {
    if (!movie.NextFrame(frame, delay_cs)) {
      if (movie.Stopped()) TakeKey();
      break;
    }
    LoadPalette(frame, dac, first);
    std::memcpy(VideoMemory(), frame.pixels.data(), frame.pixels.size());
    first = false;
    if (!movie.Animated()) {
      TakeKey();
      break;
    }
    if (WaitOrKey(delay_cs)) {
      TakeKey();
      break;
    }
  }
  SetVideoMode(3);
  PlatformExit(0);
}
