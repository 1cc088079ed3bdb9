// vgaterm as a whole process: start-up to exit headless, peak memory, a paced fade, and the
// window's first frame under Xvfb (skipped when no Xvfb can be started).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kVgaterm = VGATERM_EXE;

struct RunResult {
  int code = -1;
  long max_rss_kb = 0;
};

// Runs a command with stdio on /dev/null and `env` as its whole environment.
RunResult Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd = 0; fd < 3; ++fd) {
    posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid;
  RunResult r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.max_rss_kb = ru.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

std::vector<std::string> Env(const std::string& display = "") {
  std::vector<std::string> env{"PATH=/usr/bin:/bin"};
  if (!display.empty()) {
    env.push_back("DISPLAY=" + display);
    // As on a desktop whose session bus answers at once: without an address, libdbus would
    // start dbus-launch on every run, which no desktop session does.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus");
  }
  return env;
}

void BM_HeadlessTrue(benchmark::State& state) {
  for (auto _ : state) {
    if (Spawn({kVgaterm, "--headless", "--", "/bin/true"}, Env()).code != 0) {
      state.SkipWithError("vgaterm --headless -- true failed");
      return;
    }
  }
}
BENCHMARK(BM_HeadlessTrue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// Peak resident memory of vgaterm itself (wait4 reports the waited-for process), headless, for
// a picture program whose last screen is saved as a PNG (font, renderer and encoder in use).
void BM_HeadlessPeakMemory(benchmark::State& state) {
  long peak = 0;
  const std::string shot = "/tmp/bench_vgaterm_" + std::to_string(getpid()) + ".png";
  for (auto _ : state) {
    const RunResult r =
        Spawn({kVgaterm, "--headless", "--shot", shot, "--", FADE_PROGRAM_EXE}, Env());
    if (r.code != 0) {
      state.SkipWithError("vgaterm on the fade program failed");
      return;
    }
    peak = std::max(peak, r.max_rss_kb);
  }
  std::remove(shot.c_str());
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_HeadlessPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A 20-step fade, paced at 70 Hz: about 20 / 70 s = 0.29 s plus start-up.
void BM_PacedFade(benchmark::State& state) {
  for (auto _ : state) {
    if (Spawn({kVgaterm, "--headless", "--pace", "--", FADE_PROGRAM_EXE}, Env()).code != 0) {
      state.SkipWithError("paced fade failed");
      return;
    }
  }
}
BENCHMARK(BM_PacedFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// An Xvfb of our own for the window benchmark; empty display when none can be started.
class Xvfb {
 public:
  Xvfb() {
    for (int n = 90 + getpid() % 50; n < 200 && display_.empty(); ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      const std::string d = ":" + std::to_string(n);
      const RunResult none{};
      (void)none;
      std::vector<std::string> args{"/usr/bin/Xvfb", d, "-screen", "0", "1280x1024x24", "-nolisten",
                                    "tcp"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", O_RDWR, 0);
      const int ok = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&fa);
      if (ok != 0) return;
      // Up when its socket exists.
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      for (int i = 0; i < 300; ++i) {
        if (access(sock.c_str(), F_OK) == 0) {
          display_ = d;
          break;
        }
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (display_.empty() && pid_ > 0) Stop();
    }
  }
  ~Xvfb() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  pid_t pid_ = -1;
  std::string display_;
};

// The window opened, its first frame presented, and closed again: `vgaterm -- true` in the
// window, whole process. The first frame is drawn before the program's end is handled.
void BM_WindowFirstFrame(benchmark::State& state) {
  static Xvfb xvfb;
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb could be started; window benchmark skipped");
    return;
  }
  // One untimed run warms the X server and the GL driver's caches.
  Spawn({kVgaterm, "--", "/bin/true"}, Env(xvfb.display()));
  for (auto _ : state) {
    if (Spawn({kVgaterm, "--", "/bin/true"}, Env(xvfb.display())).code != 0) {
      state.SkipWithError("vgaterm in the window failed");
      return;
    }
  }
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
