// Program execution as the programs see it (DOS EXEC), on the system layer's programs: the
// command tail made an argument vector, the child given the console and the keyboard, the
// directory it hands back adopted; the environment; vgaterm around a program that needs it.
// Host-neutral.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/filters.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/system/programs.h"

using namespace platform_internal;

namespace {

// DOS EXEC's errors: 2 no such program, 5 not allowed (no permission, a directory), 8 anything
// else (DOS: not enough memory, the catch-all of a failed load).
int ExecErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT:
    case ENOTDIR: return kErrFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrAccessDenied;
    default: return 8;
  }
}

}  // namespace

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::vector<std::string> PathDirectories() { return sys::PathFolders(); }

bool InsideVgaterm() { return Inside(); }

int ExecProgram(std::string_view path, std::string_view args) {
  SyncAll();
  std::string host;
  if (int rc = ResolveDosName(path, host)) return rc;
  // The program's name as given, then the command tail's words.
  std::vector<std::string> argv = {std::string(path)};
  for (std::string& a : SplitCommandTail(args)) argv.push_back(std::move(a));
  // The logical directory, so that a "cd.." in the child goes back the way it came.
  std::string here;
  if (GetCurrentDir(here) != 0) here.clear();
  TerminalForChild();
  std::string handed_back;
  const int err = sys::RunProgram(host, argv, here, handed_back);
  TerminalAfterChild();
  ForgetScreen();
  ForgetKeys();
  // Anything but a plain absolute directory leaves ours as it was.
  EnterDirectory(handed_back);
  return ExecErrorFromErrno(err);
}

void HandBackDirectoryOnExit() { sys::HandBackDirectoryOnExit(); }

void EnsureVgaterm(int argc, char** argv, const std::vector<std::string>& vgaterm_options) {
  if (!Inside()) sys::StartInVgaterm(argc, argv, vgaterm_options);
}
