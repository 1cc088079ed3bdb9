// The process side of the platform: the console output stream, the terminal's mode, the
// keyboard, Ctrl-Break, the clock, the heap and the runtime's exits.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "machine/protocol.h"
#include "machine/termkeys.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "posix/posix.h"

extern "C" char __executable_start;  // the executable's load address (GNU linkers define it)

namespace platform_internal {

// ---- State -------------------------------------------------------------------------------

namespace {

// console
std::string g_name = "program";
bool g_init = false;
int g_write_error = 0;  // a failed flush, reported by the next console write
bool g_inside = false;
std::string g_out;  // bytes for fd 1 not yet written
TerminalTextFilter g_filter;
bool g_sent_since_key_test = true;  // the first key test after output never waits
constexpr std::size_t kOutLimit = 32 * 1024;

// keyboard
std::string g_raw;   // input bytes not yet a whole key
std::string g_keys;  // DOS key bytes decoded and not yet taken (the pending scan code)
volatile std::sig_atomic_t g_break = 0;

// terminal
bool g_have_saved = false;
struct termios g_saved;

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
  std::signal(SIGPIPE, SIG_IGN);
}

// Writes everything to fd 1; 0 or the DOS error.
int WriteOut(const char* p, std::size_t n) { return DosErrorFromErrno(posix::WriteAll(1, p, n)); }

int FlushOut() {
  if (g_out.empty()) return 0;
  g_sent_since_key_test = true;
  int rc = WriteOut(g_out.data(), g_out.size());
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

void SetRawMode() {
  if (!g_have_saved) return;
  struct termios t = g_saved;
  // Inside vgaterm Ctrl-Break comes as SIGINT from vgaterm itself and a 3 on the pty is a scan
  // code; on a terminal of its own Ctrl-C is the program's Ctrl-Break.
  posix::MakeClearChannel(t, /*ctrl_c_interrupts=*/!g_inside);
  ::tcsetattr(0, TCSANOW, &t);
}

// Async-signal-safe: used from the signal handlers too.
void RestoreTerminalNow() {
  if (g_have_saved) ::tcsetattr(0, TCSANOW, &g_saved);
}

void AtExit() {
  // Best effort: what is still pending or buffered, then the terminal as it was.
  QueueScreen();
  if (!g_out.empty()) {
    std::string out;
    out.swap(g_out);
    WriteOut(out.data(), out.size());
  }
  RestoreTerminalNow();
}

void OnBreak(int) { g_break = 1; }

void OnEndingSignal(int sig) {
  RestoreTerminalNow();
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Takes whatever is waiting on the keyboard without blocking.
void DrainKeyboard() {
  g_raw.clear();
  g_keys.clear();
  struct pollfd pfd = {0, POLLIN, 0};
  char buf[256];
  while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
    if (::read(0, buf, sizeof buf) <= 0) break;
  }
}

// The Ctrl-Break rule: the keyboard buffer emptied, ^C and a line end, exit code 255.
void CheckBreak() {
  if (!g_break) return;
  DrainKeyboard();
  QueueScreen();
  AppendConsole("^C\r\n");
  FlushOut();
  RestoreTerminalNow();
  std::exit(255);
}

// Waits up to `timeout_ms` (-1: for ever) for a keyboard byte; true when one (or the end of
// the input) is there. SIGINT is let through only inside the wait, so a Ctrl-Break that comes
// just before it still ends the wait at once.
bool WaitInput(int timeout_ms) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  for (;;) {
    ::sigprocmask(SIG_BLOCK, &block, &old);
    if (g_break) {
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      CheckBreak();
    }
    struct pollfd pfd = {0, POLLIN, 0};
    struct timespec ts = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int r = ::ppoll(&pfd, 1, timeout_ms < 0 ? nullptr : &ts, &old);
    int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (r < 0 && err == EINTR) {
      CheckBreak();
      continue;
    }
    return r > 0;
  }
}

// One byte from the keyboard, blocking. False at the end of the input.
bool ReadByte(char& c) {
  for (;;) {
    WaitInput(-1);
    ssize_t r = ::read(0, &c, 1);
    if (r == 1) return true;
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
      CheckBreak();
      continue;
    }
    return false;
  }
}

std::size_t Decode(std::string_view in, bool more, std::string& keys) {
  return g_inside ? DecodeDosKey(in, more, keys) : machine::DecodeTerminalKey(in, more, keys);
}

// Turns raw bytes into keys; a sequence that stalls is decided after a short wait (a lone ESC,
// or a 0 whose scan code never came).
void DecodeRaw(bool may_wait) {
  while (!g_raw.empty()) {
    std::size_t before = g_keys.size();
    std::size_t used = Decode(g_raw, true, g_keys);
    if (used == 0) {
      char c;
      if (may_wait && WaitInput(g_inside ? 100 : 50) && ReadByte(c)) {
        g_raw += c;
        continue;
      }
      if (!may_wait) return;
      used = Decode(g_raw, false, g_keys);
    }
    g_raw.erase(0, used);
    // A Ctrl-C typed on a terminal that does not raise SIGINT by itself.
    if (!g_inside && std::string_view(g_keys).substr(before) == "\3") g_break = 1;
  }
}

// The keyboard is gone (end of input): nothing can ever be typed, so the program ends as if
// Ctrl-Break had been pressed rather than wait for ever.
[[noreturn]] void KeyboardGone() {
  g_break = 1;
  CheckBreak();
  std::exit(255);
}

}  // namespace

// ---- Shared with exec.cpp ----------------------------------------------------------------

bool Inside() {
  Init();
  return g_inside;
}

int SyncAll() {
  Init();
  QueueScreen();
  return FlushOut();
}

void ForgetScreenAndKeys() {
  TheScreen().held_known = false;
  g_raw.clear();
  g_keys.clear();
}

void TerminalForChild() {
  // Inside vgaterm the pty stays a clear channel; a terminal gets its own mode back.
  if (!g_inside) RestoreTerminalNow();
}

void TerminalAfterChild() { SetRawMode(); }

void RestoreTerminal() { RestoreTerminalNow(); }

const char* ProgramName() { return g_name.c_str(); }

}  // namespace platform_internal

using namespace platform_internal;

// ---- Start and end ---------------------------------------------------------------------

void PlatformStart(const char* name, ConsoleStart start) {
  if (name != nullptr && *name != '\0') g_name = name;
  TakePackRoot();
  Init();
  if (g_inside && start == ConsoleStart::kApply) {
    machine::protocol::AppendCommand(g_out, TheScreen().key, machine::protocol::kProgramStart);
  }
  if (::isatty(0) && ::tcgetattr(0, &g_saved) == 0) {
    g_have_saved = true;
    SetRawMode();
  }
  std::atexit(AtExit);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnBreak;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked key read must return
  ::sigaction(SIGINT, &sa, nullptr);
  SetFileReadCheck(CheckBreak);
  sa.sa_handler = OnEndingSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ::sigaction(sig, &sa, nullptr);
  }
}

void PlatformExit(int code) {
  SyncAll();
  RestoreTerminalNow();
  std::exit(code);
}

[[gnu::noinline]] void RunError(int code) {
  auto place = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) -
               reinterpret_cast<std::uintptr_t>(&__executable_start);
  Init();
  QueueScreen();
  AppendConsole(RunErrorText(code, static_cast<std::uint32_t>(place)));
  AppendConsole("\r\n");
  FlushOut();
  RestoreTerminalNow();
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

// ---- Keyboard --------------------------------------------------------------------------

bool KeyWaiting() {
  SyncAll();
  if (!g_keys.empty()) return true;
  // Nothing drawn since the last test: wait a little, so an idle menu loop does not spin.
  int timeout_ms = g_sent_since_key_test ? 0 : 10;
  g_sent_since_key_test = false;
  if (g_raw.empty() && !WaitInput(timeout_ms)) return false;
  if (g_inside) return true;
  // A terminal's sequence becomes a key only when it is whole. Read no further than one key:
  // the rest stays for whoever reads next (a child program, say).
  char c;
  while (g_keys.empty() && WaitInput(0)) {
    if (!ReadByte(c)) return true;  // the end of the input: the read will say so
    g_raw += c;
    DecodeRaw(false);
  }
  CheckBreak();
  return !g_keys.empty() || !g_raw.empty();
}

std::uint8_t ReadKeyCode() {
  SyncAll();
  while (g_keys.empty()) {
    if (g_raw.empty()) {
      char c;
      if (!ReadByte(c)) KeyboardGone();
      g_raw += c;
    }
    DecodeRaw(true);
  }
  auto key = static_cast<std::uint8_t>(g_keys[0]);
  g_keys.erase(0, 1);
  CheckBreak();
  return key;
}

// ---- Clock -----------------------------------------------------------------------------

DosTime GetTime() {
  SyncAll();
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  ::localtime_r(&ts.tv_sec, &local);
  DosTime t;
  t.hour = static_cast<std::uint8_t>(local.tm_hour);
  t.minute = static_cast<std::uint8_t>(local.tm_min);
  t.second = static_cast<std::uint8_t>(local.tm_sec);
  t.hundredths = static_cast<std::uint8_t>(ts.tv_nsec / 10000000);
  return t;
}

// ---- Console ---------------------------------------------------------------------------

int ConsoleWrite(std::string_view bytes) {
  Init();
  QueueScreen();  // what was drawn goes before the text
  AppendConsole(bytes);
  if (g_out.size() >= kOutLimit) FlushOut();
  CheckBreak();
  int rc = g_write_error;
  g_write_error = 0;
  return rc;
}

int ConsoleWriteLine(std::string_view bytes) {
  Init();
  QueueScreen();
  AppendConsole(bytes);
  AppendConsole("\r\n");
  if (g_out.size() >= kOutLimit) FlushOut();
  CheckBreak();
  int rc = g_write_error;
  g_write_error = 0;
  return rc;
}

// ---- Files -----------------------------------------------------------------------------

int FileOpen(DosFile& f, std::string_view dos_name, FileMode mode) {
  return OpenDosFile(f, dos_name, mode);
}
