// galvero's screen path on the real platform library, end to end:
// - ShowScreen unpaced: a child process runs the real platform with its console on a pipe; each
//   iteration sends it a key, it shows the picture (mode set, file read, palette, decode, the
//   stream to the console) and asks for the cursor position; the parent feeds the stream to
//   vgaterm's console driver (vga::Console) and stops when the answer comes, which is after the
//   last pixel. The time is the whole round: key, picture, stream, console.
// - galvero waiting at its main menu inside headless vgaterm: resident memory and CPU use.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/bench_pictures.h"
#include "machine/protocol.h"
#include "menu/menu.h"
#include "pc/adapter/console.h"
#include "pc/adapter/vga.h"
#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/vgaterm.h"

namespace {

// The console's key, as vgaterm would hand it to the program.
constexpr char kKey[] = "0123456789abcdef";

// A fixture pack with the given pictures.
void WritePictures(const support::ScratchDir& pack,
                   const std::vector<std::pair<std::string, std::string>>& pictures) {
  for (const auto& [name, bytes] : pictures) pack.Write("menufile/" + name + ".vrn", bytes);
}

[[noreturn]] void ShowScreenChild(const std::string& pack) {
  if (::chdir(pack.c_str()) != 0) std::_Exit(1);
  ::setenv("VGATERM", "1", 1);
  ::setenv(machine::protocol::kKeyVariable, kKey, 1);
  PlatformStart("bench");
  PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
  for (;;) {
    ReadKeyCode();  // ends the child when the parent closes its keyboard
    ShowScreen("menufile\\menu");
    Check(ConsoleWrite("\x1b[6n"));
  }
}

void BM_ShowScreenToConsole(benchmark::State& state) {
  support::ScratchDir pack("galvero-bench");
  WritePictures(pack, {{"menu", benchpics::Photo()}});
  support::Child child(true, [&] { ShowScreenChild(pack.path()); });

  vga::State vga_state;
  vga::Console console(vga_state, kKey);
  std::vector<std::uint8_t> buf(1 << 16);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    child.Type("k");
    for (;;) {
      ssize_t n = ::read(child.output_fd(), buf.data(), buf.size());
      if (n <= 0) break;
      bytes += static_cast<std::uint64_t>(n);
      console.Write(buf.data(), static_cast<std::size_t>(n));
      if (!console.TakeReply().empty()) break;
    }
  }
  state.counters["stream_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  // What the console holds must be the picture, or the figure means nothing.
  const std::vector<std::uint8_t> want = benchpics::PhotoPixels();
  const bool right =
      vga_state.mode == 19 && std::equal(want.begin(), want.end(), vga_state.pixels.begin());
  child.CloseInput();
  child.Finish();
  if (!right) state.SkipWithError("the console does not hold the picture");
}

void BM_GalveroIdleAtMenu(benchmark::State& state) {
  support::ScratchDir pack("galvero-bench");
  WritePictures(pack,
                {{"vorn1", benchpics::Flat()}, {"menu", benchpics::Photo()}, {"vorn4", benchpics::Flat()}});
  // ESC skips the opening; the menu then waits; 5 and ESC end the program.
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {GALVERO_EXE};
  h.script = "mode 19 10\nkey esc\nwait 7\nkey 5\nwait 0.5\nkey esc\n";
  h.script_file = "script.txt";
  h.timeout_s = 0;
  h.run.cwd = pack.path();
  h.run.quiet = true;
  const double idle_s = 5.0;
  for (auto _ : state) {
    support::Process term(support::HeadlessCommand(h));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const pid_t galvero = support::FindBelow(term.pid(), "galvero");
    if (galvero == 0) {
      state.SkipWithError("galvero did not start under vgaterm");
      break;
    }
    const long ticks0 = support::CpuTicks(galvero), term0 = support::CpuTicks(term.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_s));
    const long ticks1 = support::CpuTicks(galvero), term1 = support::CpuTicks(term.pid());
    const long rss = support::RssKb(galvero);
    const int code = term.Wait(-1).exit_code;
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    state.counters["galvero_rss_kb"] = static_cast<double>(rss);
    state.counters["galvero_cpu_pct"] = 100.0 * (ticks1 - ticks0) / hz / idle_s;
    state.counters["vgaterm_cpu_pct"] = 100.0 * (term1 - term0) / hz / idle_s;
    state.counters["exit_code"] = code;
  }
}

BENCHMARK(BM_ShowScreenToConsole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GalveroIdleAtMenu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
