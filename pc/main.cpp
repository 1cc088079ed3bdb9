// vgaterm [options] [--] PROGRAM [ARG...]: the PC's screen and keyboard for a program on a pty.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/headless/headless.h"
#include "pc/host/recording.h"
#include "pc/host/session.h"
#include "pc/host/signals.h"
#include "pc/record/container.h"
#include "pc/runtime/font.h"
#include "pc/runtime/script.h"
#include "pc/sound/card.h"
#include "pc/speakers/sdl.h"
#include "pc/terminal/termrun.h"
#include "pc/window/window.h"
#include "posix/posix.h"

namespace {

constexpr int kUsageError = 2;

const char kUsage[] =
    "usage: vgaterm [options] [--] PROGRAM [ARG...]\n"
    "       vgaterm [options] --test-card\n"
    "Runs PROGRAM as the PC's screen and keyboard; exits with its exit code.\n"
    "  --output WHERE   window, terminal (the one vgaterm runs in) or headless; without it a\n"
    "                   window, or the terminal when there is no display to open one on\n"
    "  --graphics KIND  pictures in the terminal as kitty, sixel or blocks (default: asked)\n"
    "  --scale MODE     the window's scaling: sharp (default), integer or nearest\n"
    "  --zoom N         the window at N times 320x240, 1 to 16 (default: 960x720, or what\n"
    "                   fits the desktop)\n"
    "  --fullscreen     the window full screen from the start (Alt+Enter or F11 toggles it)\n"
    "  --volume V       what the speakers play, at V percent, 0 to 100 (default 100); the\n"
    "                   recordings of --audio and --record keep the sound as it is\n"
    "  --mute           the speakers silent, whatever --volume says\n"
    "  --headless       the same as --output headless (unpaced unless --pace)\n"
    "  --pace           pace palette changes and pictures at 70 Hz when headless\n"
    "  --script FILE    drive the headless run with FILE (docs/keys.md names the keys)\n"
    "  --timeout S      after the script, wait at most S seconds for the end (default 60)\n"
    "  --shot FILE.png  save the last screen as a picture when the program ends\n"
    "  --text FILE      save the last text screen as UTF-8 when the program ends\n"
    "  --audio FILE.wav record the program's sound as WAV when headless\n"
    "  --record FILE    record the session, 70 frames a second with its sound: FILE.mkv\n"
    "                   lossless (FFV1, FLAC), FILE.mp4 to share (H.264, AAC); headless\n"
    "                   needs --pace\n"
    "  --test-card      run the display test card\n"
    "  --help           this text\n"
    "  --version        the version\n";

// One line for what is wrong; the whole text is a --help away.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "vgaterm: %s\nTry 'vgaterm --help'.\n", what.c_str());
  return kUsageError;
}

// One of the installation's helpers (doscmd, the test card): beside vgaterm in the build tree,
// in libexec/galvero when installed. Not found, the path beside vgaterm, so that starting it
// names what is missing.
std::string Helper(const char* name) {
  const std::string found =
      posix::FindExecutable(name, posix::ProgramFolders(posix::Part::kHelpers));
  if (!found.empty()) return found;
  const std::string dir = posix::OwnDirectory();
  return (dir.empty() ? std::string(".") : dir) + "/" + name;
}

// A whole number from `min` to `max`, digits only.
bool ParseWhole(const char* s, int min, int max, int& out) {
  if (*s == '\0') return false;
  long v = 0;
  for (const char* p = s; *p; ++p) {
    if (*p < '0' || *p > '9' || v > max) return false;
    v = v * 10 + (*p - '0');
  }
  if (v < min || v > max) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseSeconds(const char* s, double& out) {
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end != s && *end == '\0' && out >= 0 && out <= 86400;
}

// What the command line asks for.
struct Options {
  std::string output;  // window, terminal or headless; empty until chosen
  bool headless = false, test_card = false;
  std::string script_path;
  std::string record_path;
  std::vector<std::string> program;
  vgaterm::TerminalOptions terminal;
  vgaterm::HeadlessOptions headless_run;
  vgaterm::ScaleMode scale = vgaterm::ScaleMode::kSharp;
  int zoom = 0;  // what fits
  bool fullscreen = false;
  int volume = 100;  // the speakers', in percent
  bool mute = false;
};

// Goes on from a parse or a check.
constexpr int kGoOn = -1;

// The options and the program; kGoOn, or vgaterm's exit code (--help, --version, a usage
// error).
int ParseArgs(int argc, char** argv, Options& o) {
  int i = 1;
  auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--pace") {
      o.headless_run.pace = true;
    } else if (a == "--test-card") {
      o.test_card = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--mute") {
      o.mute = true;
    } else if (a == "--zoom" || a == "--volume") {
      const char* v = value();
      if (!v) return UsageError(a + " needs a value");
      if (a == "--zoom" && !ParseWhole(v, 1, vgaterm::kMaxZoom, o.zoom)) {
        return UsageError("bad --zoom \"" + std::string(v) + "\" (1 to " +
                          std::to_string(vgaterm::kMaxZoom) + ")");
      }
      if (a == "--volume" && !ParseWhole(v, 0, 100, o.volume)) {
        return UsageError("bad --volume \"" + std::string(v) + "\" (0 to 100)");
      }
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      posix::PrintVersion("vgaterm");
      return 0;
    } else if (a == "--scale") {
      const char* v = value();
      if (!v) return UsageError(a + " needs a value");
      if (!vgaterm::ParseScaleMode(v, o.scale)) {
        return UsageError("bad --scale \"" + std::string(v) + "\" (sharp, integer or nearest)");
      }
    } else if (a == "--output" || a == "--graphics") {
      const char* v = value();
      if (!v) return UsageError(a + " needs a value");
      const std::string val = v;
      if (a == "--output") {
        if (val != "window" && val != "terminal" && val != "headless") {
          return UsageError("bad --output \"" + val + "\" (window, terminal or headless)");
        }
        o.output = val;
      } else if (vgaterm::term::Graphics g; vgaterm::term::ParseGraphics(val, g)) {
        o.terminal.graphics = g;
      } else {
        return UsageError("bad --graphics \"" + val + "\" (kitty, sixel or blocks)");
      }
    } else if (a == "--script" || a == "--shot" || a == "--text" || a == "--timeout" ||
               a == "--audio" || a == "--record") {
      const char* v = value();
      if (!v) return UsageError(a + " needs a value");
      if (a == "--script") o.script_path = v;
      if (a == "--record") o.record_path = v;
      if (a == "--shot") o.headless_run.shot_path = v;
      if (a == "--text") o.headless_run.text_path = v;
      if (a == "--audio") o.headless_run.audio_path = v;
      if (a == "--timeout" && !ParseSeconds(v, o.headless_run.timeout_s)) {
        return UsageError("bad --timeout \"" + std::string(v) + "\"");
      }
    } else {
      return UsageError("unknown option " + a);
    }
  }
  for (; i < argc; ++i) o.program.emplace_back(argv[i]);
  return kGoOn;
}

// The program settled, the output chosen and the script loaded; kGoOn, or vgaterm's exit code
// when they do not go together.
int Settle(Options& o) {
  if (o.test_card) {
    if (!o.program.empty()) return UsageError("--test-card takes no program");
    o.program.push_back(Helper("vga-testcard"));
  }
  if (o.program.empty()) return UsageError("no program to run");
  if (o.headless && !o.output.empty() && o.output != "headless") {
    return UsageError("--headless and --output " + o.output + " disagree");
  }
  if (o.headless) o.output = "headless";
  if (o.output.empty()) {
    // The probe opens a display connection: only worth it when there is a terminal to fall to.
    const bool tty = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    o.output = tty && !vgaterm::WindowAvailable() ? "terminal" : "window";
  }
  if (o.output == "terminal" && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
    std::fprintf(stderr, "vgaterm: --output terminal needs a terminal on standard input and "
                         "output\n");
    return kUsageError;
  }
  if (!o.script_path.empty() && o.output != "headless") {
    return UsageError("--script needs --headless");
  }
  if (!o.record_path.empty()) {
    vgaterm::record::Container c;
    if (!vgaterm::record::ContainerOf(o.record_path, c)) {
      return UsageError("--record \"" + o.record_path + "\" must end in .mkv or .mp4");
    }
    // Unpaced, a whole fade can pass between two refreshes: there would be nothing like the
    // screen to record.
    if (o.output == "headless" && !o.headless_run.pace) {
      return UsageError("--record needs --pace when headless");
    }
  }
  if (!o.headless_run.audio_path.empty() && o.output != "headless") {
    return UsageError("--audio needs --headless");
  }
  // The script is checked whole before the program starts.
  if (!o.script_path.empty()) {
    std::string error;
    if (!vgaterm::LoadScript(o.script_path, o.headless_run.script, error)) {
      std::fprintf(stderr, "vgaterm: %s\n", error.c_str());
      return kUsageError;
    }
  }
  return kGoOn;
}

// Starts the program and shows it on the chosen output; vgaterm's exit code.
int Run(const Options& o) {
  if (vgaterm::InstallSignalPipe() < 0) {
    std::perror("vgaterm: pipe");
    return 1;
  }
  // The window draws text from its first frame, and shots need it too: without a font to draw
  // text with, say so before the program starts.
  const bool shots = !o.headless_run.shot_path.empty() ||
                     std::any_of(o.headless_run.script.begin(), o.headless_run.script.end(),
                                 [](const vgaterm::ScriptCommand& c) {
                                   return c.kind == vgaterm::ScriptCommand::kShot;
                                 });
  if (o.output == "window" || (o.output == "headless" && shots)) {
    std::string error;
    if (!vgaterm::SharedFont(error)) {
      std::fprintf(stderr, "vgaterm: %s\n", error.c_str());
      return 1;
    }
  }
  static vga::State state;  // 66 KB: not on the stack
  vga::SetMode(state, vga::kTextMode);
  vgaterm::sound::Card card;
  vgaterm::Session session(state);
  if (card.ok()) {
    session.AttachSound(card);
  } else {
    std::fprintf(stderr, "vgaterm: %s; the program has no sound device\n", card.error().c_str());
  }
  std::string error;
  if (!session.Start(o.program, Helper("doscmd"), error)) {
    std::fprintf(stderr, "vgaterm: %s\n", error.c_str());
    return 127;
  }
  // The terminal output owns the screen until it ends: the recording's lines wait for it.
  vgaterm::Recording recording(session, /*report_now=*/o.output != "terminal");
  if (!o.record_path.empty()) recording.Start(o.record_path);
  // What is heard goes into the recording under way, in every output.
  card.AddSink(&recording);
  vgaterm::sound::SdlSink speakers(card, o.mute ? 0 : o.volume);
  if (o.output != "headless") card.AddSink(&speakers);
  int code;
  if (o.output == "headless") {
    code = vgaterm::RunHeadless(session, o.headless_run);
  } else if (o.output == "terminal") {
    code = vgaterm::RunTerminal(session, o.terminal);
  } else {
    vgaterm::WindowOptions wo;
    const std::string name = o.program[0].substr(o.program[0].rfind('/') + 1);
    const std::string title = "vgaterm: " + name;
    wo.scale = o.scale;
    wo.zoom = o.zoom;
    wo.fullscreen = o.fullscreen;
    wo.title = title.c_str();
    // galvero's desktop entry names its window's class.
    if (name == "galvero") wo.wm_class = "galvero";
    wo.recording = &recording;
    code = vgaterm::RunWindow(session, wo);
  }
  // vgaterm's end is the sound's, whatever is still queued.
  card.Stop();
  card.RemoveSink(&speakers);
  card.RemoveSink(&recording);
  recording.Finish();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const int code = ParseArgs(argc, argv, o); code != kGoOn) return code;
  if (const int code = Settle(o); code != kGoOn) return code;
  return Run(o);
}
