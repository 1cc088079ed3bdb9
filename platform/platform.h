// The PC as the DOS programs see it: video, DAC ports, keyboard, clock, files, console,
// program execution and the runtime's error exit.
//
// galvero, vorn, doscmd and the outside programs call only what is declared here (and in
// platform/host.h and platform/sound.h). Two implementations exist: the real one, talking to
// vgaterm over the console byte stream (docs/protocol.md), and the fake one the menu tests link
// (tests/fake/). The real one is host-neutral code in platform/ on the system layer
// (platform/system/: files, folders and the pack's root, programs, the console stream, the
// keyboard, the clock, and the sound device of sound.h), whose POSIX implementation is
// platform/posix/; another host links its own implementation of the system layer instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/colours.h"
#include "machine/dac.h"
#include "machine/keys.h"
#include "machine/screen.h"
#include "machine/text.h"
#include "platform/shortstring.h"

// ---- Start and end ---------------------------------------------------------------------

// Binds the console: raw keyboard on a terminal, the Ctrl-Break handler, and the console start
// rule (a picture mode becomes text mode; the text colour is the one under the cursor).
// `name` is the program's (the fake PC logs it).
// The command interpreter leaves the screen as it is (it runs while a picture is shown), so it
// starts with ConsoleStart::kLeave.
enum class ConsoleStart { kApply, kLeave };
void PlatformStart(const char* name, ConsoleStart start = ConsoleStart::kApply);

// Flushes the screen stream, restores the terminal and ends the process with `code`.
[[noreturn]] void PlatformExit(int code);

// Ends the program with "Runtime error NNN at SSSS:OOOO." on standard output and exit code
// `code`. The place is the code address of the caller (the failing operation). Inside vgaterm,
// when the last file operation that failed gave `code`, vgaterm is told that file's DOS name
// first, for its report of the failure; the screen shows the line alone.
[[noreturn]] void RunError(int code);

// RunError(code) if code is not 0: the check after every file operation and console write.
inline void Check(int code);

// ---- Memory ----------------------------------------------------------------------------

// The heap is capped at 65,520 bytes as the original's was; nullptr when a block does not fit.
void* HeapAlloc(std::size_t bytes);

// ---- Video (BIOS mode set, the picture memory at A000h, the DAC ports) -----------------

constexpr int kScreenWidth = machine::kPictureWidth;
constexpr int kScreenHeight = machine::kPictureHeight;
constexpr int kVideoBytes = machine::kPictureBytes;
// The text modes 2, 3 and 7: 25 rows of 80 columns.
constexpr int kTextColumns = machine::kTextCols;
constexpr int kTextRows = machine::kTextRows;

// BIOS mode set: 19 (13h) is 320x200x256; the text modes are 0 and 1 (40x25), 2 and 3 (80x25
// colour) and 7 (80x25 monochrome). Blanks the screen, homes the cursor and loads the mode's
// default colours; any other mode is ignored, as the BIOS ignores modes the adapter lacks.
void SetVideoMode(std::uint8_t mode);

// The 64,000 bytes of picture memory. What is written here reaches the screen the next time the
// program reads a key, writes the console, reads the clock, writes the DAC or ends.
std::uint8_t* VideoMemory();

using machine::kDacData;
using machine::kDacReadIndex;
using machine::kDacWriteIndex;

// Port I/O to the DAC (machine/dac.h has what each port does). Data writes take the low 6 bits
// and step red, green, blue, then advance the index; reads step the same way from the read
// index.
void OutPort(std::uint16_t port, std::uint8_t value);
std::uint8_t InPort(std::uint16_t port);

// ---- Keyboard (the BIOS keyboard buffer) -----------------------------------------------

// True while a key, or the scan code half of a key without a character, is waiting. Called
// again with nothing sent to the screen since the last call, it waits up to 10 ms for a key, so
// an idle menu loop does not spin; the first call after output never waits.
bool KeyWaiting();

// KeyWaiting for a loop at rest that has nothing to do sooner (a menu before its slide show):
// waits up to `ms` for a key, ended at once by one, even right after output.
bool AwaitKey(int ms);

// Waits for a key and takes it. A key without a character gives 0, and its scan code on the
// next call. Applies the Ctrl-Break rule after the read. When the keyboard input has ended (the
// pty or pipe closed), nothing can be typed any more: the program ends by the Ctrl-Break rule.
std::uint8_t ReadKeyCode();

// The keys without a character, from the one key table (machine/keys.h): ExtendedCode(Key::kUp)
// is the code that follows Up's 0.
using machine::ExtendedCode;
using machine::Key;

// ---- Clock -----------------------------------------------------------------------------

struct DosTime {
  std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
DosTime GetTime();

// ---- Console ---------------------------------------------------------------------------

// Writes bytes to the console in the current text colour; 0 or a DOS error number. Applies the
// Ctrl-Break rule after the write.
int ConsoleWrite(std::string_view bytes);
int ConsoleWriteLine(std::string_view bytes);  // the bytes, then CR LF

// Inside vgaterm (with the session's key), hands `line` to vgaterm for its own standard error,
// where the user who started it reads it once the screen has moved on (its first 512 bytes).
// False otherwise: on an ordinary terminal the program's own standard error is the user's;
// without the key vgaterm would show the command as text.
bool ConsoleErrorLine(std::string_view line);

// The text colours for SGR sequences written to the console: ANSI numbers them in another order
// than the attribute byte does (machine/colours.h).
using machine::kTextColourNames;
using machine::VgaToAnsi;

// ---- Files -----------------------------------------------------------------------------
// Names are DOS names: backslashes or slashes, every component matched without regard to case,
// relative to the current directory. Every call returns 0 or a DOS error number:
// 2 file not found, 3 path not found, 4 too many open files, 5 access denied, 80 file exists,
// 100 read past end, 101 disk write incomplete, 103 file not open, 150+n critical error n.
//
// A pack is someone else's data, so what may change is confined to the pack's root: a file is
// created, truncated, written, deleted or renamed only when the folder it is in is the root or
// below it; anything else is 5 (access denied), and nothing is touched. Reading follows links
// anywhere.
//
// A file is read-only, as DOS's attribute, when nobody may write it (no write bit in its mode):
// it is not written or deleted, whoever runs the program (5); it may be renamed, as in DOS.

constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrAccessDenied = 5;
constexpr int kErrDiskFull = 101;
constexpr int kErrNotOpen = 103;
constexpr int kErrWriteProtected = 150;
constexpr int kErrNotReady = 152;
constexpr int kErrFileExists = 80;

// The environment variable that names the pack's root, for this program and the programs it
// starts, and the one that hands a started program the root as an open folder (a descriptor
// number), which counts before the name.
constexpr char kPackRootVariable[] = "DOS_PACK_ROOT";
constexpr char kPackRootFdVariable[] = "DOS_PACK_ROOT_FD";

// Holds the pack's root open for the rest of the program: the folder the parent handed down,
// else the one DOS_PACK_ROOT names, else the current directory. PlatformStart calls it (and the
// first change does when nothing has); moving the folder or putting a link in its place later
// does not move the root. A root that cannot be opened is none: nothing may change.
void TakePackRoot();

// For the menu program at its start: the current directory becomes the pack's root, held open
// and named by its real path in DOS_PACK_ROOT (replacing any it was given). 0, or the DOS error
// when it has none.
int FixPackRoot();

// Maps a DOS name to a host path that exists (or, for the last component, may be created).
// 0, kErrFileNotFound or kErrPathNotFound.
int ResolveDosName(std::string_view dos_name, std::string& host_path);

// Maps an errno value to the DOS error number the original would have seen.
int DosErrorFromErrno(int err);

// The runtime error line without its line end: "Runtime error 002 at 0001:2A3C." (the code as
// three digits, the place as its high and low 16 bits in upper-case hex).
std::string RunErrorText(int code, std::uint32_t place);

enum class FileMode { kRead, kReadWrite, kCreate };

struct DosFile {
  int fd = -1;
  // Text reading state: a lookahead buffer so line reads need not be byte reads.
  unsigned char buf[4096];
  std::size_t buf_pos = 0, buf_len = 0;
  bool at_eof = false;  // Ctrl-Z seen or the end of the file reached
  // Text writing state.
  std::size_t out_len = 0;
  // The DOS name it was opened by: what a runtime error after a failed operation on it names.
  std::string name;
};

// Opens regular files only: a directory, FIFO or device gives 5, at once (a FIFO is never
// waited on). kRead follows links. kReadWrite and kCreate write only within the pack's root
// and only to a file that is there itself: a link in its place, a file with a second name (a
// hard link), or a read-only one, gives 5. kCreate makes the file, or truncates it once it is known to be a
// regular one.
int FileOpen(DosFile& f, std::string_view dos_name, FileMode mode);
int FileRead(DosFile& f, void* dest, std::size_t count, std::size_t& got);
int FileWrite(DosFile& f, const void* src, std::size_t count);
int FileClose(DosFile& f);

// Text lines: a line ends at CR, an LF right after it is skipped, an LF alone is an ordinary
// character, 26 ends the file; a line longer than the string keeps its first characters and the
// rest is skipped; at the end of the file the line is empty and there is no error. A line that
// runs on for kTextLineMaxBytes without a CR ends there, and the next read goes on after it, so
// no file (however large) keeps one read going.
// Reads of a file apply the Ctrl-Break rule between their pieces, as DOS with BREAK=ON does.
constexpr std::size_t kTextLineMaxBytes = std::size_t{1} << 20;
int TextReadLine(DosFile& f, ShortString<255>& line);
bool TextEof(DosFile& f);
int TextWriteLine(DosFile& f, std::string_view line);  // the line, then CR LF (buffered)

// ---- Directories and names (what a command interpreter needs) ---------------------------

// The entries of directory `dos_dir` named `name` without regard to case (DOS's directory
// search): the exact spelling first, then the others in sorted order, so the pick never depends
// on the order the directory lists them in. Empty when there is none or the directory is
// missing.
std::vector<std::string> FindEntries(std::string_view dos_dir, std::string_view name);

// What a name is (DOS's attributes, and whether the host may run it): 0, or 2 / 3 when it or a
// directory on its path is missing.
struct FileInfo {
  bool directory = false;
  bool regular = false;     // an ordinary file (not a directory, device or pipe)
  bool executable = false;  // the host would run it
};
int GetFileInfo(std::string_view dos_name, FileInfo& info);

// Deletes a file (a link itself, not what it names): 0, 2 / 3 when missing, 5 for a directory,
// a read-only file, a file outside the pack's root or one that may not go.
int FileDelete(std::string_view dos_name);

// Renames a file to `new_name` in its own directory and never replaces another: 0, 2 / 3 when
// it is missing, 80 when `new_name` is taken (without regard to case), 5 when `new_name` has a
// directory part, the file is outside the pack's root or the rename is not allowed.
int FileRename(std::string_view dos_name, std::string_view new_name);

// Changes the current directory: 0, or 3 when `dos_name` is no directory. ".." is taken
// against the way here, as DOS (which has no links) would: from a linked folder it goes back
// to the folder the link is in, not to its target's parent.
int ChangeDir(std::string_view dos_name);

// ---- Environment and program execution --------------------------------------------------

std::string GetEnv(const char* name);  // empty when unset

// The directories PATH names, in order (an empty entry is the current one, ".").
std::vector<std::string> PathDirectories();

// Runs the program at DOS name `path` with the argument text `args` (as a DOS command tail: at
// most 126 characters), waiting for it. The child gets the console, the keyboard and
// Ctrl-Break while it runs. Returns 0 when it ran, or the DOS error of the start.
// The child may hand its final current directory back: it finds a descriptor number in the
// environment variable DOS_CWD_FD, writes its absolute directory there before it ends, and
// ExecProgram makes that the caller's current directory (a child that does not leaves it as
// it was). This is how a "cd" run by the interpreter holds for the menu program.
// Start errors: 2 no such program (3 a directory on its path missing), 5 not executable or a
// directory, 8 any other failure to start. `path` may also be an absolute host path.
int ExecProgram(std::string_view path, std::string_view args);

// The current directory's host path (DOS: get current directory), so a caller can tell whether
// a "cd" run through the interpreter took effect. It is the logical one, as shells keep PWD:
// the way ChangeDir, the directory hand-back or the caller's PWD came here, links kept, while
// that still is the current directory; else the physical one. 0, or the DOS error when it
// cannot be read. ExecProgram hands it to the child as PWD.
int GetCurrentDir(std::string& dir);

// The words of a command line, split on blanks (spaces and tabs), and ASCII's case as DOS
// folds names: machine/text.h's.
inline std::vector<std::string> SplitWords(std::string_view line) {
  const std::vector<std::string_view> words = machine::Words(line);
  return std::vector<std::string>(words.begin(), words.end());
}
using machine::LowerAscii;

// The host folders where the installation keeps the native counterparts of DOS programs: the
// running program's own first, then the installed tree's helpers folder.
std::vector<std::string> ProgramDirectories();

// For a command interpreter: when this program ends, however it ends, its current directory is
// handed back to the program that started it through ExecProgram (DOS_CWD_FD). The programs it
// starts meanwhile do not inherit the hand-back.
void HandBackDirectoryOnExit();

// True when the console is vgaterm (VGATERM=1 in the environment), not an ordinary terminal.
bool InsideVgaterm();

// For a program that needs the PC's screen: when not inside vgaterm, replaces the process with
// vgaterm running this same program (vgaterm found beside the executable, then on PATH), with
// `vgaterm_options` on vgaterm's command line before the program. Returns only when already
// inside vgaterm; ends with a message if vgaterm cannot be started.
void EnsureVgaterm(int argc, char** argv, const std::vector<std::string>& vgaterm_options = {});

// ---- inline ----------------------------------------------------------------------------

// Check is a macro-free wrapper kept inline so that RunError's caller address is the checking
// site in the program, not a helper in the platform.
[[gnu::always_inline]] inline void Check(int code) {
  if (code != 0) RunError(code);
}
