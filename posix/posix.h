// The process plumbing both ends of the console need on Linux: writing all of a buffer, the
// program's own folder, PATH, a child's environment, starting a child with its exec error
// reported back, and the terminal settings of a clear channel; and what several programs
// share: --help and --version, an atomic file write, opening only regular files, a quiet
// standard error.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace posix {

// Writes all of `data` to `fd`: EINTR is retried and EAGAIN waited out. Returns 0, or the errno
// of the failure (ENOSPC for a write that takes nothing). Async-signal-safe.
int WriteAll(int fd, const void* data, std::size_t n);
inline int WriteAll(int fd, std::string_view s) { return WriteAll(fd, s.data(), s.size()); }

// The running program's executable and the folder it is in; empty when they cannot be told.
std::string OwnExecutable();
std::string OwnDirectory();

// The parts of an installation. The build tree keeps every program in one folder; an installed
// tree keeps them in the GNU layout under a prefix (project.h).
enum class Part {
  kPrograms,  // bin: galvero, vorn, vgaterm
  kHelpers,   // libexec/galvero: doscmd, 2show, dmp, the test card
  kData,      // share/galvero: the demo pack
  kModules,   // lib/galvero/modules: the ones loaded on demand (vgaterm's recorder)
};
// Where `part` is in the installed tree this program runs from, found from the program's own
// folder (bin or libexec/galvero); empty when the program is not in such a tree.
std::string InstalledFolder(Part part);
// The folders to look for a program of `part` in: this program's own, then the installed one.
std::vector<std::string> ProgramFolders(Part part);

// "NAME (galvero) VERSION" on standard output, for --version.
void PrintVersion(const char* name);

// The command line of a build tool whose arguments are only folders and files: --help (prints
// `usage` and `help`) and --version anywhere; then no word that looks like an option, so
// nothing is ever written into a folder named like one, and `min` to `max` arguments (else
// `usage` on standard error). Returns the exit code, or -1 to go on.
int ToolArguments(int argc, char** argv, const char* name, const char* usage,
                  const std::string& help, int min, int max);

// The folders a PATH value names, in order; an empty entry is the current folder ".".
std::vector<std::string> SplitPathList(std::string_view path);
// The same for this process's PATH.
std::vector<std::string> PathDirectories();

// The first of `dirs`/`name` that is an executable file; empty when there is none.
std::string FindExecutable(std::string_view name, const std::vector<std::string>& dirs);

// An environment for a child: the caller's own, then changed.
class Environment {
 public:
  Environment();
  void Set(std::string_view name, std::string_view value);
  void Unset(std::string_view name);
  bool Has(std::string_view name) const;
  // The NULL-terminated array execve takes; valid until the next change.
  char* const* data();

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// Runs in the child between fork and exec: async-signal-safe calls only.
using ChildSetup = void (*)(void* context);

struct SpawnOptions {
  bool search_path = false;     // look `path` up on PATH when it has no slash
  ChildSetup setup = nullptr;   // called in the child before the exec
  void* context = nullptr;
};

// Starts `argv` from the executable `path` with the environment `env`. The child begins with
// every signal at its default action and none blocked. Returns the child's pid; or -1 with
// `error` the errno of the fork or of the exec that failed (that child is reaped already).
pid_t Spawn(const std::string& path, const std::vector<std::string>& argv, Environment& env,
            const SpawnOptions& options, int& error);

// The settings of a clear channel: bytes pass unchanged both ways (no output processing, no
// echo, no line editing, no flow control) and none is special on input, so that 3 (Ctrl+2's
// scan code), 0x1A and 0x1C are keys like any other. With `ctrl_c_interrupts`, 3 raises SIGINT
// (and the signal does not throw away output still on its way): a program straight on a
// terminal, where Ctrl-C is the only Ctrl-Break there is.
void MakeClearChannel(termios& t, bool ctrl_c_interrupts = false);

// Writes `content` to `path` through a scratch file beside it renamed into place, so a failed
// write leaves nothing behind and a reader never sees half a file. False with `error`
// ("PATH: reason") otherwise.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

// An absolute path from the environment variable `name`; empty when it is unset or relative
// (a relative value is to be ignored).
std::string AbsoluteVariable(const char* name);

// Opens `path` for reading, only when it is a regular file (or a link to one), or a folder when
// `folders`. What is there is looked at first, so a FIFO or a device in a pack is never opened
// at all (opening a device acts on it); the open itself neither blocks nor takes a terminal,
// and what it opened must be the file looked at. The descriptor returned blocks. -1 with
// `error` otherwise: the errno as text, that of EISDIR for a folder not wanted, "not a regular
// file" for the rest, "changed while it was opened" when another file took its place.
int OpenRegularFile(const std::string& path, bool folders, std::string& error);

// While it lives, standard error goes to /dev/null: the sound libraries below SDL (ALSA above
// all) print their own complaints there while a device is looked for, and the user is to get
// the program's one line instead.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace posix
