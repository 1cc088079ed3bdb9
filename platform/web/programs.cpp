// Program execution in the browser: each program is a WebAssembly module of its own, started
// afresh for every run (fresh globals, as each DOS program start has) by the page's host
// (web/host/programs.js), which waits for it. Meanwhile this program's stack is unwound
// (Asyncify) and it takes up again when the child has ended, with the child's directory if it
// handed one back. The installation's programs are the page's modules, in a folder of their own.
#include "platform/system/programs.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/web/internal.h"

extern char** environ;

// Runs the page's program at `path` with the arguments and the environment (each string ended
// by a 0 byte) and waits for it: 0, or -code when there is no such program.
EM_JS(int, web_run_program, (const char* path, const char* args, int args_bytes, const char* env,
                             int env_bytes, const char* here), {
  return Asyncify.handleSleep(wakeUp => {
    const proc = Module.proc;
    proc.run(UTF8ToString(path), proc.strings(args, args_bytes), proc.strings(env, env_bytes),
             UTF8ToString(here), wakeUp);
  });
});
// The directory the last child handed back ("" for none), malloc'ed.
EM_JS(char*, web_handed_back, (), { return Module.proc.stringOut(Module.proc.handedBack); });
EM_JS(void, web_hand_back, (const char* dir), { Module.proc.handBack(UTF8ToString(dir)); });

namespace sys {

namespace {

// The strings, each with its 0 byte, one after the other.
std::string Joined(const std::vector<std::string>& strings) {
  std::string out;
  for (const std::string& s : strings) {
    out += s;
    out += '\0';
  }
  return out;
}

void HandBackDirectory() {
  std::string dir;
  // A caller that cannot take it keeps its own directory; nothing to report.
  if (GetCurrentDir(dir) == 0) web_hand_back(dir.c_str());
}

}  // namespace

int RunProgram(const std::string& path, const std::vector<std::string>& argv,
               const std::string& here, std::string& handed_back) {
  handed_back.clear();
  const std::string plain = web::Absolute(path);
  switch (web::NodeAt(plain)) {
    case web::Node::kProgram: break;
    case web::Node::kNone: return ENOENT;
    default: return EACCES;  // nothing in the pack runs as code
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  const std::string args = Joined(argv), vars = Joined(env);
  const int r = web_run_program(plain.c_str(), args.data(), static_cast<int>(args.size()),
                                vars.data(), static_cast<int>(vars.size()), here.c_str());
  if (r < 0) return web::ErrnoOf(-r);
  char* back = web_handed_back();
  handed_back = back != nullptr ? back : "";
  std::free(back);
  return 0;
}

void HandBackDirectoryOnExit() { std::atexit(HandBackDirectory); }

std::vector<std::string> PathFolders() {
  std::vector<std::string> dirs;
  const char* value = std::getenv("PATH");
  if (value == nullptr || *value == '\0') return dirs;
  const std::string list = value;
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t colon = list.find(':', at);
    if (colon == std::string::npos) colon = list.size();
    const std::string dir = list.substr(at, colon - at);
    dirs.push_back(dir.empty() ? "." : dir);
    at = colon + 1;
  }
  return dirs;
}

// Every program of the page runs inside its PC already.
void StartInVgaterm(int argc, char** argv) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "program";
  std::fprintf(stderr, "%s: cannot start vgaterm: the page is the PC\n", name);
  std::exit(1);
}

// A function's index stands for its address in WebAssembly.
std::uint32_t CodeOffset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace sys
