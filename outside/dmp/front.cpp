#include "outside/dmp/front.h"

#include <algorithm>
#include <vector>

#include "outside/dmp/player.h"
#include "outside/dmp/render.h"
#include "outside/failure.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace dmp {

namespace {

bool g_bound = false;  // the console is dmp's: PlatformStart has run

// Once the console is bound, and always inside vgaterm, lines end in CR LF: the pty does no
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

// DMP_WAV: the module loaded and its songs measured, then all of them rendered.
void RenderToFile(const Options& opt, const std::string& wav) {
  Module module;
  std::string reason;
  if (!LoadModule(opt.file, module, reason)) Fail(opt.file, reason);
  SongMeasure measure;
  measure.Start(module.bytes);
  std::vector<char>().swap(module.bytes);
  std::vector<Song> songs;
  const bool done = measure.Poll(true, songs) == SongMeasure::State::kDone;
  if (!done) Say("dmp: " + opt.file + ": " + kUnmeasured);
  Player player(module, opt.rate, opt.channels, opt.limit_s);
  player.SetSongs(done ? songs : std::vector<Song>{});
  if (!RenderWav(player, wav, reason)) Fail(player.TooLarge() ? opt.file : wav, reason);
}

}  // namespace

const char kUnmeasured[] = "songs not measured (past the player's bounds): only the first plays";

void BindConsole() {
  if (g_bound) return;
  PlatformStart("dmp");
  g_bound = true;
}

void Say(const std::string& lines) { Put(stderr, lines); }

void ClearScreen() {
  if (!g_bound) return;
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  SetVideoMode(3);
}

void Fail(const std::string& name, const std::string& reason) {
  const std::string line = "dmp: " + name + ": " + reason;
  if (InsideVgaterm()) {
    BindConsole();
    outside::HoldFailureLine(line);
  }
  ClearScreen();
  Say(line);
  if (g_bound) PlatformExit(1);
  std::exit(1);
}

void Draw(const Status& status, Screen& shown) {
  const Screen next = DrawStatus(status);
  // The cursor out of the way, in the bottom right corner.
  static const std::string corner =
      "\x1b[" + std::to_string(kScreenRows) + ";" + std::to_string(kScreenColumns) + "H";
  Check(ConsoleWrite(Redraw(shown, next) + corner));
  shown = next;
}

int Main(int argc, char** argv, void (*play)(const Options& opt)) {
  Options opt;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
    Say("dmp: " + error);
    Say(kUsage);
    return 2;
  }
  if (opt.ask == Ask::kVersion) {
    host::PrintVersion("dmp");
    return 0;
  }
  if (opt.ask == Ask::kHelp) {
    Put(stdout, std::string(kUsage) + "\n" + kHelp);
    return 0;
  }
  for (const std::string& note : opt.notes) Say(note);

  const std::string wav = GetEnv("DMP_WAV");
  if (!wav.empty()) {
    RenderToFile(opt, wav);
    return 0;
  }
  play(opt);
  PlatformExit(0);
}

}  // namespace dmp
