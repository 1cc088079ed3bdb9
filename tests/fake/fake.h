// The fake PC the menu tests link instead of the real platform: video memory and DAC in memory
// with the port semantics, a clock the test sets and moves, keys that arrive at given clock
// times, a log of what the program did, and real files in a temporary pack directory.
//
// Time: the clock is in milliseconds since midnight and wraps at midnight. Every KeyWaiting,
// ReadKeyCode and GetTime call first moves it on by fake::State::step_ms (1 ms unless a test
// changes it), so a loop waiting for a key or a time makes progress. ReadKeyCode with no key
// waiting jumps the clock to the next scripted key. Past deadline_ms (default: one hour after
// Reset's start time) any clock move throws FakeTimeout, so a test of a loop that never ends
// fails instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tests/support/files.h"

namespace fake {

// RunError and PlatformExit throw this instead of ending the process.
struct FakeExit {
  int code;
};
// The code `run` ends the program with (RunError, PlatformExit), or -1 when it returns.
inline int ExitCodeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const FakeExit& e) {
    return e.code;
  }
  return -1;
}
// The clock passed the test's deadline, or a key was read with none left to come.
struct FakeTimeout {
  std::int64_t clock_ms;
};

enum class EventKind {
  kStart,    // PlatformStart; text = name
  kMode,     // SetVideoMode; value = mode
  kPalette,  // DAC writes after one write-index write; value = first index, bytes = the
             // components of each colour stored (its blue written)
  kOpen,     // FileOpen; text = the DOS name as given, value = FileMode as int
  kConsole,  // ConsoleWrite/ConsoleWriteLine; text = the bytes
  kExec,     // ExecProgram; text = path, args = the argument text
  kKey,      // ReadKeyCode; value = the code taken
  kDraw,     // VideoMemory taken to draw (one event for a run of calls with nothing between)
  kExit,     // RunError / PlatformExit; value = code
};

struct Event {
  EventKind kind;
  std::int64_t clock_ms = 0;
  int value = 0;
  std::string text;
  std::string args;
  std::vector<std::uint8_t> bytes;
};

struct ScriptedKey {
  std::int64_t at_ms;
  std::uint8_t code;
};

struct State {
  // Screen.
  std::uint8_t video[kVideoBytes] = {};
  machine::DacPorts dac;  // the DAC and its ports, as the real platform has them
  int mode = 3;

  // Clock.
  std::int64_t clock_ms = 0;
  std::int64_t step_ms = 1;
  std::int64_t deadline_ms = 0;

  // Keyboard: keys in order of arrival; next_key is the first not yet read.
  std::vector<ScriptedKey> keys;
  std::size_t next_key = 0;

  // Heap.
  std::size_t heap_budget = 65520;
  std::size_t heap_used = 0;

  std::map<std::string, std::string> env;
  std::string console;    // everything written to the console, in order
  int console_error = 0;  // when not 0: every console write fails with it and writes nothing
  std::vector<Event> log;

  // Called for every ExecProgram after it is logged; its result is ExecProgram's. A test uses it
  // to emulate the command (chdir, keys put in the buffer, files written).
  std::function<int(std::string_view path, std::string_view args)> exec_hook;
};

// The one fake PC. Reset gives a fresh one: text mode 3, its DAC zero, the clock at
// `start_ms`, no keys, an empty log.
State& Pc();
void Reset(std::int64_t start_ms = 10 * 3600 * 1000);

// A key (its character code; 0 then the scan code for a key without one) that arrives at `at_ms`.
void AddKey(std::int64_t at_ms, std::uint8_t code);
void AddScanKey(std::int64_t at_ms, std::uint8_t scan);  // 0, then scan
void AddKeysNow(std::string_view codes);                 // waiting at the current clock

// Moves the clock on, across midnight if it gets there.
void Advance(std::int64_t ms);
std::int64_t ClockMs();  // the clock without the midnight wrap (may exceed a day)

// The events of one kind, in order.
std::vector<Event> Events(EventKind kind);
// The DOS names of the files opened, in order.
std::vector<std::string> OpenedFiles();

// A temporary pack directory, current and the pack's root while it lives; removed with
// everything in it after.
class Pack {
 public:
  Pack();
  ~Pack();
  Pack(const Pack&) = delete;
  Pack& operator=(const Pack&) = delete;

  const std::string& root() const { return dir_.path(); }
  // Writes a file (host path relative to the pack root, with '/'), creating its directories.
  void Write(const std::string& relative, std::string_view bytes) const;
  void MakeDir(const std::string& relative) const;

 private:
  support::ScratchDir dir_{"galvero-pack"};
  support::InDirectory in_dir_{dir_.path()};
};

}  // namespace fake
