// galvero's screen path on the real platform library, end to end:
// - ShowScreen unpaced: a child process runs the real platform with its console on a pipe; each
//   iteration sends it a key, it shows the picture (mode set, file read, palette, decode, the
//   stream to the console) and asks for the cursor position; the parent feeds the stream to
//   vgaterm's console driver (vga::Console) and stops when the answer comes, which is after the
//   last pixel. The time is the whole round: key, picture, stream, console.
// - galvero waiting at its main menu inside headless vgaterm: resident memory and CPU use.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/screen/pictures.h"
#include "menu/menu.h"
#include "pc/adapter/console.h"
#include "pc/adapter/vga.h"
#include "platform/platform.h"

namespace {

// A fixture pack in a temporary directory with the given pictures.
std::string MakePack(const std::vector<std::pair<std::string, std::string>>& pictures) {
  char tmpl[] = "/tmp/galvero-bench-XXXXXX";
  std::string root = ::mkdtemp(tmpl);
  std::filesystem::create_directories(root + "/menufile");
  for (const auto& [name, bytes] : pictures) {
    std::ofstream(root + "/menufile/" + name + ".vrn", std::ios::binary) << bytes;
  }
  return root;
}

[[noreturn]] void ShowScreenChild(const std::string& pack) {
  if (::chdir(pack.c_str()) != 0) std::_Exit(1);
  ::setenv("VGATERM", "1", 1);
  PlatformStart("bench");
  PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
  for (;;) {
    ReadKeyCode();  // ends the child when the parent closes its keyboard
    ShowScreen("menufile\\menu");
    Check(ConsoleWrite("\x1b[6n"));
  }
}

void BM_ShowScreenToConsole(benchmark::State& state) {
  const std::string picture = benchpics::Photo();
  const std::string pack = MakePack({{"menu", picture}});
  int keys[2], screen[2];
  if (::pipe(keys) != 0 || ::pipe(screen) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(keys[0], 0);
    ::dup2(screen[1], 1);
    ::close(keys[0]), ::close(keys[1]), ::close(screen[0]), ::close(screen[1]);
    ShowScreenChild(pack);
  }
  ::close(keys[0]);
  ::close(screen[1]);

  vga::State vga_state;
  vga::Console console(vga_state);
  std::vector<std::uint8_t> buf(1 << 16);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    if (::write(keys[1], "k", 1) != 1) {
      state.SkipWithError("the child is gone");
      break;
    }
    for (;;) {
      ssize_t n = ::read(screen[0], buf.data(), buf.size());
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
  ::close(keys[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::filesystem::remove_all(pack);
  if (!right) state.SkipWithError("the console does not hold the picture");
}

// The process of `name` whose parent is `parent`, or -1.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, st;
    long ppid = 0;
    if (!(stat >> pid >> comm >> st >> ppid)) continue;
    if (ppid == parent && comm == "(" + name + ")") return static_cast<pid_t>(std::stol(pid));
  }
  return -1;
}

// utime + stime in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; i++) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

void BM_GalveroIdleAtMenu(benchmark::State& state) {
  const std::string pack = MakePack(
      {{"vorn1", benchpics::Flat()}, {"menu", benchpics::Photo()}, {"vorn4", benchpics::Flat()}});
  // ESC skips the opening; the menu then waits; 5 and ESC end the program.
  {
    std::ofstream script(pack + "/script.txt");
    script << "mode 19 10\nkey esc\nwait 7\nkey 5\nwait 0.5\nkey esc\n";
  }
  const double idle_s = 5.0;
  for (auto _ : state) {
    std::fflush(nullptr);
    pid_t term = ::fork();
    if (term == 0) {
      if (::chdir(pack.c_str()) != 0) std::_Exit(1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(VGATERM_PATH, "vgaterm", "--headless", "--script", "script.txt", "--", GALVERO_PATH,
              static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    pid_t galvero = ChildNamed(term, "galvero");
    if (galvero < 0) {
      state.SkipWithError("galvero did not start under vgaterm");
      ::kill(term, SIGTERM);
      ::waitpid(term, nullptr, 0);
      break;
    }
    const long ticks0 = CpuTicks(galvero), term0 = CpuTicks(term);
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_s));
    const long ticks1 = CpuTicks(galvero), term1 = CpuTicks(term);
    const long rss = RssKb(galvero);
    int status = 0;
    ::waitpid(term, &status, 0);
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    state.counters["galvero_rss_kb"] = static_cast<double>(rss);
    state.counters["galvero_cpu_pct"] = 100.0 * (ticks1 - ticks0) / hz / idle_s;
    state.counters["vgaterm_cpu_pct"] = 100.0 * (term1 - term0) / hz / idle_s;
    state.counters["exit_code"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::remove_all(pack);
}

BENCHMARK(BM_ShowScreenToConsole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GalveroIdleAtMenu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
