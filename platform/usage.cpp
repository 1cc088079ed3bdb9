// The command line's --help and --version answers and usage errors (platform/host.h), the same
// on every host: only the version line is the host's.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

namespace host {

namespace {

constexpr char kHelpAndVersion[] =
    "  --help     this text\n"
    "  --version  the version\n";

}  // namespace

void PrintHelp(const Usage& usage) {
  std::printf("%s%s%s", usage.usage, usage.help, kHelpAndVersion);
}

bool AnswerHelp(int argc, char** argv, const Usage& usage) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    PrintHelp(usage);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    PrintVersion(usage.name);
    return true;
  }
  return false;
}

bool VgatermSession() {
  const char* v = std::getenv("VGATERM");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

ShownOn StandardErrorShownOn() { return VgatermSession() ? ShownOn::kConsole : ShownOn::kTerminal; }

void UsageError(const Usage& usage, std::string_view what) {
  std::fprintf(stderr, "%s: %s\n%s", usage.name, Shown(what, StandardErrorShownOn()).c_str(),
               usage.usage);
  std::exit(2);
}

}  // namespace host
