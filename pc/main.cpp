// vgaterm [options] [--] PROGRAM [ARG...]: the PC's screen and keyboard for a program on a pty.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/headless/headless.h"
#include "pc/runtime/script.h"
#include "pc/runtime/session.h"
#include "pc/runtime/signals.h"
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
    "  --headless       the same as --output headless (unpaced unless --pace)\n"
    "  --pace           pace palette changes and pictures at 70 Hz when headless\n"
    "  --script FILE    drive the headless run with FILE (docs/keys.md names the keys)\n"
    "  --timeout S      after the script, wait at most S seconds for the end (default 60)\n"
    "  --shot FILE.png  save the last screen as a picture when the program ends\n"
    "  --text FILE      save the last text screen as UTF-8 when the program ends\n"
    "  --test-card      run the display test card\n"
    "  --help           this text\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "vgaterm: %s\n%s", what.c_str(), kUsage);
  return kUsageError;
}

// The folder of vgaterm's own executable: doscmd and the test card live beside it.
std::string OwnDir() {
  const std::string dir = posix::OwnDirectory();
  return dir.empty() ? "." : dir;
}

// A window can be opened: a display is named and SDL reaches it (a driver that shows nothing
// counts only when asked for by name).
bool WindowPossible() {
  const bool named = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!named && !std::getenv("SDL_VIDEODRIVER")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool real = std::getenv("SDL_VIDEODRIVER") ||
                    (driver && std::strcmp(driver, "offscreen") != 0 &&
                     std::strcmp(driver, "dummy") != 0);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

bool ParseSeconds(const char* s, double& out) {
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end != s && *end == '\0' && out >= 0 && out <= 86400;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false, test_card = false;
  std::string output;
  vgaterm::TerminalOptions to;
  vgaterm::HeadlessOptions ho;
  std::string script_path;
  std::vector<std::string> program;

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
      headless = true;
    } else if (a == "--pace") {
      ho.pace = true;
    } else if (a == "--test-card") {
      test_card = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--output" || a == "--graphics") {
      const char* v = value();
      if (!v) return UsageError(a + " needs a value");
      const std::string val = v;
      if (a == "--output") {
        if (val != "window" && val != "terminal" && val != "headless") {
          return UsageError("bad --output \"" + val + "\" (window, terminal or headless)");
        }
        output = val;
      } else if (vgaterm::term::Graphics g; vgaterm::term::ParseGraphics(val, g)) {
        to.graphics = g;
      } else {
        return UsageError("bad --graphics \"" + val + "\" (kitty, sixel or blocks)");
      }
    } else if (a == "--script" || a == "--shot" || a == "--text" || a == "--timeout") {
      const char* v = value();
      if (!v) return UsageError(a + " needs a value");
      if (a == "--script") script_path = v;
      if (a == "--shot") ho.shot_path = v;
      if (a == "--text") ho.text_path = v;
      if (a == "--timeout" && !ParseSeconds(v, ho.timeout_s)) {
        return UsageError("bad --timeout \"" + std::string(v) + "\"");
      }
    } else {
      return UsageError("unknown option " + a);
    }
  }
  for (; i < argc; ++i) program.emplace_back(argv[i]);

  const std::string own_dir = OwnDir();
  if (test_card) {
    if (!program.empty()) return UsageError("--test-card takes no program");
    program.push_back(own_dir + "/vga-testcard");
  }
  if (program.empty()) return UsageError("no program to run");
  if (headless && !output.empty() && output != "headless") {
    return UsageError("--headless and --output " + output + " disagree");
  }
  if (output == "headless") headless = true;
  if (output.empty() && !headless) {
    // The probe opens a display connection: only worth it when there is a terminal to fall to.
    const bool tty = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    output = tty && !WindowPossible() ? "terminal" : "window";
  }
  if (output == "terminal" && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
    std::fprintf(stderr, "vgaterm: --output terminal needs a terminal on standard input and "
                         "output\n");
    return kUsageError;
  }
  if (!script_path.empty() && !headless) return UsageError("--script needs --headless");

  // The script is checked whole before the program starts.
  if (!script_path.empty()) {
    std::string error;
    if (!vgaterm::LoadScript(script_path, ho.script, error)) {
      std::fprintf(stderr, "vgaterm: %s\n", error.c_str());
      return kUsageError;
    }
  }

  if (vgaterm::InstallSignalPipe() < 0) {
    std::perror("vgaterm: pipe");
    return 1;
  }
  static vga::State state;  // 66 KB: not on the stack
  vga::SetMode(state, vga::kTextMode);
  vgaterm::Session session(state);
  std::string error;
  if (!session.Start(program, own_dir + "/doscmd", error)) {
    std::fprintf(stderr, "vgaterm: %s\n", error.c_str());
    return 127;
  }
  if (headless) return vgaterm::RunHeadless(session, ho);
  if (output == "terminal") return vgaterm::RunTerminal(session, to);
  vgaterm::WindowOptions wo;
  const std::string name = program[0].substr(program[0].rfind('/') + 1);
  const std::string title = "vgaterm: " + name;
  wo.title = title.c_str();
  return vgaterm::RunWindow(session, wo);
}
