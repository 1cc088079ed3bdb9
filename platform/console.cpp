// The console as the programs see it, on the system layer's console stream: text and the
// screen stream to vgaterm (or filtered for a terminal), video memory and the DAC's ports, the
// start and the exits, runtime errors and the Ctrl-Break rule, the clock and the heap.
// Host-neutral: the system layer (system/*.h) is the host.
#include <cstdlib>
#include <string>

#include "machine/protocol.h"
#include "platform/files.h"
#include "platform/filters.h"
#include "platform/host.h"
#include "platform/internal.h"
#include "platform/screen.h"
#include "platform/system/clock.h"
#include "platform/system/console.h"
#include "platform/system/keyboard.h"
#include "platform/system/programs.h"

namespace platform_internal {

namespace {

// console
bool g_init = false;
int g_write_error = 0;  // a failed flush, reported by the next console write
bool g_inside = false;
std::string g_out;  // bytes for the console not yet written
TerminalTextFilter g_filter;
bool g_sent_since_key_test = true;  // the first key test after output never waits
constexpr std::size_t kOutLimit = 32 * 1024;

// heap
std::size_t g_heap_used = 0;
constexpr std::size_t kHeapBytes = 65520;

Screen& TheScreen() {
  static Screen* screen = [] {
    auto* s = new Screen;
    ScreenResetDac(*s, 3);
    return s;
  }();
  return *screen;
}

void Init() {
  if (g_init) return;
  g_init = true;
  g_inside = host::VgatermSession();
  // vgaterm obeys only graphics commands that carry its key. Without one (a program not
  // started by vgaterm) the headers go without it, and vgaterm shows them as text.
  const char* key = std::getenv(machine::protocol::kKeyVariable);
  if (g_inside && key != nullptr && machine::protocol::IsKey(key)) TheScreen().key = key;
  sys::OpenConsole();
}

// Writes everything to the console; 0 or the DOS error.
int WriteOut(const std::string& bytes) {
  return DosErrorFromErrno(sys::WriteConsole(bytes.data(), bytes.size()));
}

int FlushOut() {
  if (g_out.empty()) return 0;
  g_sent_since_key_test = true;
  int rc = WriteOut(g_out);
  g_out.clear();
  if (rc != 0) g_write_error = rc;
  return rc;
}

// The pending DAC and video into the buffer (outside vgaterm they have nowhere to go).
void QueueScreen() {
  Screen& s = TheScreen();
  if (g_inside) {
    ScreenSync(s, g_out);
  } else {
    std::string drop;
    ScreenSync(s, drop);
  }
}

void AppendConsole(std::string_view bytes) {
  if (g_inside) {
    g_out.append(bytes);
  } else {
    FilterForTerminal(g_filter, bytes, g_out);
  }
}

// The bytes for the console, after what was drawn; a write error of an earlier flush is
// reported here.
int WriteConsoleText(std::string_view bytes, std::string_view end) {
  Init();
  QueueScreen();  // what was drawn goes before the text
  AppendConsole(bytes);
  if (!end.empty()) AppendConsole(end);
  if (g_out.size() >= kOutLimit) FlushOut();
  CheckBreak();
  int rc = g_write_error;
  g_write_error = 0;
  return rc;
}

void AtExit() {
  // Best effort: what is still pending or buffered, then the terminal as it was.
  QueueScreen();
  if (!g_out.empty()) {
    std::string out;
    out.swap(g_out);
    WriteOut(out);
  }
  sys::RestoreTerminal();
}

}  // namespace

bool Inside() {
  Init();
  return g_inside;
}

int SyncAll() {
  Init();
  QueueScreen();
  return FlushOut();
}

// The Ctrl-Break rule: the keyboard buffer emptied, ^C and a line end, exit code 255.
void CheckBreak() {
  if (!sys::BreakPending()) return;
  ForgetKeys();
  sys::DrainKeyboard();
  QueueScreen();
  AppendConsole("^C\r\n");
  FlushOut();
  sys::RestoreTerminal();
  std::exit(255);
}

bool SentSinceKeyTest() {
  const bool sent = g_sent_since_key_test;
  g_sent_since_key_test = false;
  return sent;
}

void ForgetScreen() { TheScreen().held_known = false; }

void TerminalForChild() {
  // Inside vgaterm the pty stays a clear channel; a terminal gets its own mode back.
  if (!g_inside) sys::RestoreTerminal();
}

void TerminalAfterChild() { sys::TerminalRaw(); }

}  // namespace platform_internal

using namespace platform_internal;

// ---- Start and end ---------------------------------------------------------------------

void PlatformStart(const char* /*name*/, ConsoleStart start) {
  TakePackRoot();
  Init();
  if (g_inside && start == ConsoleStart::kApply) {
    machine::protocol::AppendCommand(g_out, TheScreen().key, machine::protocol::kProgramStart);
  }
  sys::TakeTerminal(/*ctrl_c_breaks=*/!g_inside);
  std::atexit(AtExit);
  sys::CatchBreak();
  SetFileReadCheck(CheckBreak);
  sys::RestoreTerminalWhenKilled();
}

void PlatformExit(int code) {
  SyncAll();
  sys::RestoreTerminal();
  std::exit(code);
}

[[gnu::noinline]] void RunError(int code) {
  const std::uint32_t place = sys::CodeOffset(__builtin_return_address(0));
  Init();
  QueueScreen();
  // Only with the session's key: without it vgaterm would show the command as text.
  const std::string& key = TheScreen().key;
  if (g_inside && !key.empty()) machine::protocol::AppendFailedFile(g_out, key, FailedFileName(code));
  AppendConsole(RunErrorText(code, place));
  AppendConsole("\r\n");
  FlushOut();
  sys::RestoreTerminal();
  std::exit(code);
}

// ---- Memory ----------------------------------------------------------------------------

void* HeapAlloc(std::size_t bytes) {
  if (bytes > kHeapBytes - g_heap_used) return nullptr;
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p != nullptr) g_heap_used += bytes;
  return p;
}

// ---- Video -----------------------------------------------------------------------------

void SetVideoMode(std::uint8_t mode) {
  Init();
  Screen& s = TheScreen();
  std::string drop;
  ScreenSetMode(s, mode, g_inside ? g_out : drop);
  FlushOut();
}

std::uint8_t* VideoMemory() { return TheScreen().memory; }

void OutPort(std::uint16_t port, std::uint8_t value) {
  Init();
  std::string drop;
  ScreenOutPort(TheScreen(), port, value, g_inside ? g_out : drop);
  if (g_out.size() >= kOutLimit) FlushOut();
}

std::uint8_t InPort(std::uint16_t port) { return ScreenInPort(TheScreen(), port); }

// ---- Clock -----------------------------------------------------------------------------

DosTime GetTime() {
  SyncAll();
  const sys::LocalTime now = sys::Now();
  DosTime t;
  t.hour = static_cast<std::uint8_t>(now.hour);
  t.minute = static_cast<std::uint8_t>(now.minute);
  t.second = static_cast<std::uint8_t>(now.second);
  t.hundredths = static_cast<std::uint8_t>(now.hundredths);
  return t;
}

// ---- Console ---------------------------------------------------------------------------

int ConsoleWrite(std::string_view bytes) { return WriteConsoleText(bytes, {}); }

int ConsoleWriteLine(std::string_view bytes) { return WriteConsoleText(bytes, "\r\n"); }

bool ConsoleErrorLine(std::string_view line) {
  Init();
  const std::string& key = TheScreen().key;
  // Without the key vgaterm would show the command as text.
  if (!g_inside || key.empty()) return false;
  QueueScreen();
  machine::protocol::AppendErrorLine(g_out, key, line);
  FlushOut();
  return true;
}

// ---- Files -----------------------------------------------------------------------------

int FileOpen(DosFile& f, std::string_view dos_name, FileMode mode) {
  return OpenDosFile(f, dos_name, mode);
}
