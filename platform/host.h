// What the programs of the pack's side take from their host beyond the PC: the command line as
// a Linux user meets it (--help, --version, a usage error), host files named there (opened only
// when they are regular files), the process (a quiet standard error, a helper thread's
// signals) and where the installation keeps its data. The programs reach the host's process
// plumbing (posix/) only through here; platform/posix/host.cpp implements it on posix/.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/shown.h"

namespace host {

// ---- The command line ------------------------------------------------------------------

// A program's command-line text.
struct Usage {
  const char* name;   // in messages: "2show"
  const char* usage;  // "usage: 2show /v FILE.gif\n"
  const char* help;   // what --help says after it, up to the lines of --help and --version
};

// "NAME (galvero) VERSION" on standard output, for --version.
void PrintVersion(const char* name);

// The usage, the help and the lines of --help and --version on standard output.
void PrintHelp(const Usage& usage);

// For a program whose first word a DOS caller fills (/C, /v): --help or --version as the first
// argument is answered on standard output; true when it was, and the program ends with 0.
bool AnswerHelp(int argc, char** argv, const Usage& usage);

// Whether the environment says the program runs inside vgaterm (VGATERM=1), not on an ordinary
// terminal: what the platform's InsideVgaterm answers.
bool VgatermSession();

// Where standard error is shown: on vgaterm's console inside it, else on a terminal.
ShownOn StandardErrorShownOn();

// "NAME: WHAT" on standard error, WHAT's controls shown (it may hold the command line's words),
// then the usage; exit code 2.
[[noreturn]] void UsageError(const Usage& usage, std::string_view what);

// ---- Host files --------------------------------------------------------------------------

// Opens the host file `path` for reading, only when it is a regular file (or a link to one), or
// a folder when `folders`. A FIFO or a device is never opened at all, and what is opened must be
// the file looked at. The descriptor returned blocks. -1 with `error` otherwise: the errno as
// text, that of EISDIR for a folder not wanted, "not a regular file" for the rest.
int OpenRegularFile(const std::string& path, bool folders, std::string& error);

// One read of up to `n` bytes of a file OpenRegularFile opened: how many (0 at its end), or -1
// with errno set; an interrupted read is made again.
long ReadFile(int fd, void* data, std::size_t n);
void CloseFile(int fd);

// True when nothing is at `path`: no such file or folder (a link to nothing is nothing).
bool Missing(const std::string& path);

// Writes all of `data` to `fd`: 0, or the errno of the failure.
int WriteAll(int fd, const void* data, std::size_t n);

// Writes `content` to `path` through a scratch file renamed into place, so a failed write leaves
// nothing behind. False with `error` ("PATH: reason") otherwise.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

// An absolute path from the environment variable `name`; empty when it is unset or relative.
std::string AbsoluteVariable(const char* name);

// Makes the folder `dir` the current directory, and PWD its real path (the platform takes the
// way here from PWD); false with `error` (the errno as text) otherwise.
bool EnterFolder(const std::string& dir, std::string& error);

// ---- The process -------------------------------------------------------------------------

// A number no other running program has: this process's id, for scratch names.
long ProcessId();

// Runs `work` with standard error going nowhere: the sound libraries below SDL print their own
// complaints there while a device is looked for, and the user is to get the program's one line.
void WithQuietStderr(const std::function<void()>& work);

// For a thread of the program's own: Ctrl-Break and the ending signals are the main thread's to
// take, never this one's.
void LeaveSignalsToMainThread();

// ---- The installation --------------------------------------------------------------------

// The installed tree's data folder (share/galvero) when this program runs from one; empty
// otherwise.
std::string InstalledDataFolder();

// The folder of the running program; empty when it cannot be told.
std::string OwnFolder();

}  // namespace host
