// Resident memory of the programs at rest, in the same run:
// - galvero waiting at the demo pack's main menu inside headless vgaterm, and that vgaterm;
// - a tmux server holding one 80x25 session with a program at rest: another program that keeps
//   a terminal's screen for a program on a pty, the nearest peer of headless vgaterm here.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/vgaterm.h"

namespace {

void BM_AtMainMenu(benchmark::State& state) {
  support::ScratchDir scratch("bench_resident");
  // The opening skipped, the menu left alone a while (the idle check runs, no slide show yet),
  // then 5 and ESC end the program.
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {GALVERO_EXE};
  h.script = "mode 19 30\nkey esc\nwait 4\nkey 5 esc\n";
  h.script_file = scratch / "script";
  h.timeout_s = 0;
  h.run.cwd = DEMO_PACK_DIR;
  h.run.env = {"PATH=/usr/bin:/bin"};
  h.run.clean_env = true;
  h.run.quiet = true;
  long galvero_kb = 0, vgaterm_kb = 0;
  for (auto _ : state) {
    support::Process term(support::HeadlessCommand(h));
    if (!term.started()) {
      state.SkipWithError("vgaterm could not be started");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const pid_t galvero = support::FindBelow(term.pid(), "galvero");
    galvero_kb = galvero > 0 ? support::RssKb(galvero) : -1;
    vgaterm_kb = support::RssKb(term.pid());
    const int code = term.Wait(-1).exit_code;
    if (galvero_kb < 0 || code != 0) {
      state.SkipWithError("galvero did not reach its main menu and end from it");
      break;
    }
  }
  state.counters["galvero_rss_kb"] = static_cast<double>(galvero_kb);
  state.counters["vgaterm_rss_kb"] = static_cast<double>(vgaterm_kb);
}
BENCHMARK(BM_AtMainMenu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TmuxServer(benchmark::State& state) {
  const std::string tmux = TMUX_EXE;
  // A socket of its own, so no other tmux server is touched.
  const std::string sock = "/tmp/bench_resident_tmux_" + std::to_string(getpid());
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {tmux, "-S", sock});
    return support::Run(
        {.argv = args, .env = {"PATH=/usr/bin:/bin", "TERM=xterm"}, .clean_env = true});
  };
  long server_kb = -1;
  for (auto _ : state) {
    if (run({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "sleep 60"})
            .exit_code != 0) {
      state.SkipWithError("tmux could not start a session");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The server is the socket's owner; `display-message` names it.
    const support::Result pid = run({"display-message", "-p", "#{pid}"});
    if (pid.exit_code == 0 && !pid.out.empty()) {
      server_kb = support::RssKb(static_cast<pid_t>(std::stol(pid.out)));
    }
    run({"kill-server"});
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
