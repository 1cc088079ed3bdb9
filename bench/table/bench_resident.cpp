// Resident memory of the programs at rest, in the same run:
// - galvero waiting at the demo pack's main menu inside headless vgaterm, and that vgaterm;
// - a tmux server holding one 80x25 session with a program at rest: another program that keeps
//   a terminal's screen for a program on a pty, the nearest peer of headless vgaterm here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts `args` with stdio on /dev/null (stdin too) and `env` as its whole environment.
pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& cwd = "") {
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
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// VmRSS in kB, or -1 when the process is gone.
long RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The child of `parent` named `name`, or -1.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    long ppid = 0;
    if (stat >> pid >> comm >> state >> ppid && ppid == parent && comm == "(" + name + ")") {
      return static_cast<pid_t>(std::stol(pid));
    }
  }
  return -1;
}

void BM_AtMainMenu(benchmark::State& state) {
  const std::string script =
      "/tmp/bench_resident_" + std::to_string(getpid()) + ".script";
  // The opening skipped, the menu left alone a while (the idle check runs, no slide show yet),
  // then 5 and ESC end the program.
  std::ofstream(script) << "mode 19 30\nkey esc\nwait 4\nkey 5 esc\n";
  long galvero_kb = 0, vgaterm_kb = 0;
  for (auto _ : state) {
    const pid_t term =
        Start({VGATERM_EXE, "--headless", "--script", script, "--", GALVERO_EXE},
              {"PATH=/usr/bin:/bin"}, DEMO_PACK);
    if (term < 0) {
      state.SkipWithError("vgaterm could not be started");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const pid_t galvero = ChildNamed(term, "galvero");
    galvero_kb = galvero > 0 ? RssKb(galvero) : -1;
    vgaterm_kb = RssKb(term);
    const int code = Wait(term);
    if (galvero_kb < 0 || code != 0) {
      state.SkipWithError("galvero did not reach its main menu and end from it");
      break;
    }
  }
  std::remove(script.c_str());
  state.counters["galvero_rss_kb"] = static_cast<double>(galvero_kb);
  state.counters["vgaterm_rss_kb"] = static_cast<double>(vgaterm_kb);
}
BENCHMARK(BM_AtMainMenu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TmuxServer(benchmark::State& state) {
  const std::string tmux = "/usr/bin/tmux";
  if (access(tmux.c_str(), X_OK) != 0) {
    state.SkipWithError("no tmux: the peer figure is missing");
    return;
  }
  // A socket of its own, so no other tmux server is touched.
  const std::string sock = "/tmp/bench_resident_tmux_" + std::to_string(getpid());
  const std::vector<std::string> env{"PATH=/usr/bin:/bin", "TERM=xterm"};
  long server_kb = -1;
  for (auto _ : state) {
    const pid_t start = Start({tmux, "-S", sock, "-f", "/dev/null", "new-session", "-d", "-x",
                               "80", "-y", "25", "sleep 60"},
                              env);
    if (start < 0 || Wait(start) != 0) {
      state.SkipWithError("tmux could not start a session");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The server is the socket's owner; `display-message` names it.
    const std::string pid_file = sock + ".pid";
    std::string cmd = tmux + " -S " + sock + " display-message -p '#{pid}' > " + pid_file;
    if (std::system(cmd.c_str()) == 0) {
      std::ifstream in(pid_file);
      long pid = 0;
      if (in >> pid) server_kb = RssKb(static_cast<pid_t>(pid));
    }
    std::remove(pid_file.c_str());
    const pid_t kill = Start({tmux, "-S", sock, "kill-server"}, env);
    if (kill > 0) Wait(kill);
  }
  std::remove(sock.c_str());
  if (server_kb < 0) {
    state.SkipWithError("the tmux server's memory could not be read");
    return;
  }
  state.counters["tmux_rss_kb"] = static_cast<double>(server_kb);
}
BENCHMARK(BM_TmuxServer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
