// The fake platform: every function of platform/platform.h, in memory, for the menu tests.
#include "tests/fake/fake.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "machine/dac.h"
#include "platform/files.h"
#include "posix/posix.h"

namespace fake {
namespace {

constexpr std::int64_t kDayMs = 86400LL * 1000;

State* g_pc = new State();

// The log entry that DAC data writes go to: the one the last write-index write opened.
std::size_t g_palette_event = SIZE_MAX;

alignas(16) std::uint8_t g_heap[65536];

void Log(Event e) {
  e.clock_ms = g_pc->clock_ms;
  g_pc->log.push_back(std::move(e));
}

void Tick() { Advance(g_pc->step_ms); }

void LoadDefaultDac(int mode) { g_pc->dac.Load(mode); }

}  // namespace

State& Pc() { return *g_pc; }

void Reset(std::int64_t start_ms) {
  delete g_pc;
  g_pc = new State();
  g_pc->clock_ms = start_ms;
  g_pc->deadline_ms = start_ms + 3600LL * 1000;
  g_palette_event = SIZE_MAX;
  LoadDefaultDac(3);
}

void AddKey(std::int64_t at_ms, std::uint8_t code) {
  auto& keys = g_pc->keys;
  auto pos =
      std::upper_bound(keys.begin() + static_cast<std::ptrdiff_t>(g_pc->next_key), keys.end(),
                       at_ms, [](std::int64_t t, const ScriptedKey& k) { return t < k.at_ms; });
  keys.insert(pos, ScriptedKey{at_ms, code});
}

void AddScanKey(std::int64_t at_ms, std::uint8_t scan) {
  AddKey(at_ms, 0);
  AddKey(at_ms, scan);
}

void AddKeysNow(std::string_view codes) {
  for (char c : codes) AddKey(g_pc->clock_ms, static_cast<std::uint8_t>(c));
}

void Advance(std::int64_t ms) {
  g_pc->clock_ms += ms;
  if (g_pc->clock_ms > g_pc->deadline_ms) throw FakeTimeout{g_pc->clock_ms};
}

std::int64_t ClockMs() { return g_pc->clock_ms; }

std::vector<Event> Events(EventKind kind) {
  std::vector<Event> out;
  for (const Event& e : g_pc->log) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

std::vector<std::string> OpenedFiles() {
  std::vector<std::string> out;
  for (const Event& e : g_pc->log) {
    if (e.kind == EventKind::kOpen) out.push_back(e.text);
  }
  return out;
}

// The pack is the current directory now: it is the root changes are confined to.
Pack::Pack() { TakePackRoot(); }
Pack::~Pack() = default;

void Pack::MakeDir(const std::string& relative) const { dir_.MakeDir(relative); }

void Pack::Write(const std::string& relative, std::string_view bytes) const {
  dir_.Write(relative, bytes);
}

}  // namespace fake

using fake::Event;
using fake::EventKind;

// ---- platform.h --------------------------------------------------------------------------

void PlatformStart(const char* name, ConsoleStart) {
  fake::Log(Event{EventKind::kStart, 0, 0, name, {}, {}});
}

void PlatformExit(int code) {
  fake::Log(Event{EventKind::kExit, 0, code, {}, {}, {}});
  throw fake::FakeExit{code};
}

void RunError(int code) {
  fake::Pc().console += RunErrorText(code, 0) + "\r\n";
  fake::Log(Event{EventKind::kExit, 0, code, "runtime error", {}, {}});
  throw fake::FakeExit{code};
}

void* HeapAlloc(std::size_t bytes) {
  fake::State& pc = fake::Pc();
  if (bytes > pc.heap_budget - std::min(pc.heap_budget, pc.heap_used)) return nullptr;
  if (pc.heap_used + bytes > sizeof fake::g_heap) return nullptr;
  void* p = fake::g_heap + pc.heap_used;
  pc.heap_used += (bytes + 15) & ~std::size_t{15};
  return p;
}

void SetVideoMode(std::uint8_t mode) {
  fake::State& pc = fake::Pc();
  fake::Log(Event{EventKind::kMode, 0, mode, {}, {}, {}});
  pc.mode = mode;
  std::memset(pc.video, 0, sizeof pc.video);
  fake::LoadDefaultDac(mode);
}

std::uint8_t* VideoMemory() {
  fake::State& pc = fake::Pc();
  if (pc.log.empty() || pc.log.back().kind != EventKind::kDraw) {
    fake::Log(Event{EventKind::kDraw, 0, 0, {}, {}, {}});
  }
  return pc.video;
}

void OutPort(std::uint16_t port, std::uint8_t value) {
  fake::State& pc = fake::Pc();
  if (port == kDacWriteIndex) {
    fake::Log(Event{EventKind::kPalette, 0, value, {}, {}, {}});
    fake::g_palette_event = pc.log.size() - 1;
  } else if (port == kDacData && fake::g_palette_event != pc.log.size() - 1) {
    // Data without a fresh index write goes on from where the index stands.
    fake::Log(Event{EventKind::kPalette, 0, pc.dac.write_index, {}, {}, {}});
    fake::g_palette_event = pc.log.size() - 1;
  }
  const int stored = pc.dac.Out(port, value);
  if (stored >= 0) {
    const std::uint8_t* rgb = &pc.dac.colours[stored * 3];
    pc.log.back().bytes.insert(pc.log.back().bytes.end(), rgb, rgb + 3);
  }
}

std::uint8_t InPort(std::uint16_t port) { return fake::Pc().dac.In(port); }

bool KeyWaiting() {
  fake::Tick();
  const fake::State& pc = fake::Pc();
  return pc.next_key < pc.keys.size() && pc.keys[pc.next_key].at_ms <= pc.clock_ms;
}

bool AwaitKey(int ms) {
  fake::Tick();
  fake::State& pc = fake::Pc();
  if (pc.next_key < pc.keys.size() && pc.keys[pc.next_key].at_ms <= pc.clock_ms) return true;
  // Up to `ms` on, or to the next key if it comes sooner.
  std::int64_t to = pc.clock_ms + ms;
  if (pc.next_key < pc.keys.size()) to = std::min(to, pc.keys[pc.next_key].at_ms);
  fake::Advance(to - pc.clock_ms);
  return KeyWaiting();
}

std::uint8_t ReadKeyCode() {
  fake::Tick();
  fake::State& pc = fake::Pc();
  if (pc.next_key >= pc.keys.size()) throw fake::FakeTimeout{pc.clock_ms};
  const fake::ScriptedKey k = pc.keys[pc.next_key];
  if (k.at_ms > pc.clock_ms) fake::Advance(k.at_ms - pc.clock_ms);
  pc.next_key++;
  fake::Log(Event{EventKind::kKey, 0, k.code, {}, {}, {}});
  return k.code;
}

DosTime GetTime() {
  fake::Tick();
  std::int64_t ms = fake::Pc().clock_ms % fake::kDayMs;
  DosTime t;
  t.hour = static_cast<std::uint8_t>(ms / 3600000);
  t.minute = static_cast<std::uint8_t>(ms / 60000 % 60);
  t.second = static_cast<std::uint8_t>(ms / 1000 % 60);
  t.hundredths = static_cast<std::uint8_t>(ms / 10 % 100);
  return t;
}

int ConsoleWrite(std::string_view bytes) {
  if (fake::Pc().console_error != 0) return fake::Pc().console_error;
  fake::Pc().console += bytes;
  fake::Log(Event{EventKind::kConsole, 0, 0, std::string(bytes), {}, {}});
  return 0;
}

int ConsoleWriteLine(std::string_view bytes) {
  std::string line(bytes);
  line += "\r\n";
  return ConsoleWrite(line);
}

std::string GetEnv(const char* name) {
  const auto& env = fake::Pc().env;
  auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

std::vector<std::string> PathDirectories() { return posix::SplitPathList(GetEnv("PATH")); }

int ExecProgram(std::string_view path, std::string_view args) {
  fake::Log(Event{EventKind::kExec, 0, 0, std::string(path), std::string(args), {}});
  if (fake::Pc().exec_hook) return fake::Pc().exec_hook(path, args);
  return 0;
}

bool InsideVgaterm() { return true; }

void EnsureVgaterm(int, char**, const std::vector<std::string>&) {}

// The real file opening, logged first.
int FileOpen(DosFile& f, std::string_view dos_name, FileMode mode) {
  fake::Log(Event{EventKind::kOpen, 0, static_cast<int>(mode), std::string(dos_name), {}, {}});
  return OpenDosFile(f, dos_name, mode);
}
