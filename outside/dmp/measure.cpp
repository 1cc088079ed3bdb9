// SongMeasure: MeasureSongs in a child process of its own, bounded in processor time and memory,
// its songs sent back through a pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "outside/dmp/memory.h"
#include "outside/dmp/render.h"
#include "platform/host.h"

namespace dmp {
namespace {

// The measuring process: it never returns.
[[noreturn]] void MeasureHere(const std::vector<char>& bytes, int out, pid_t parent) {
  // It ends with the player, however the player ends, and takes no signal meant for it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Past its processor time it is ended (SIGXCPU, then SIGKILL), without a core file.
  const rlimit no_core = {0, 0};
  const rlimit cpu = {kMeasureSeconds, kMeasureSeconds + 1};
  setrlimit(RLIMIT_CORE, &no_core);
  setrlimit(RLIMIT_CPU, &cpu);
  BudgetForget();
  std::vector<Song> songs;
  if (!MeasureSongs(bytes, songs) || BudgetRefused()) _exit(1);
  const std::uint32_t count = static_cast<std::uint32_t>(songs.size());
  if (host::WriteAll(out, &count, sizeof count) != 0 ||
      host::WriteAll(out, songs.data(), songs.size() * sizeof(Song)) != 0)
    _exit(1);
  _exit(0);
}

}  // namespace

SongMeasure::~SongMeasure() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Finish();
  }
}

void SongMeasure::Start(const std::vector<char>& bytes) {
  state_ = State::kFailed;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    MeasureHere(bytes, fds[1], parent);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  fd_ = fds[0];
  state_ = State::kRunning;
}

// The child has ended or been killed: reaped, and what it sent taken.
void SongMeasure::Finish() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  close(fd_);
  fd_ = -1;
  std::uint32_t count = 0;
  state_ = State::kFailed;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got_.size() < sizeof count) return;
  std::memcpy(&count, got_.data(), sizeof count);
  if (count < 1 || count > kMaxSongs || got_.size() != sizeof count + count * sizeof(Song)) return;
  songs_.resize(count);
  std::memcpy(songs_.data(), got_.data() + sizeof count, count * sizeof(Song));
  state_ = State::kDone;
}

SongMeasure::State SongMeasure::Poll(bool wait, std::vector<Song>& songs) {
  while (state_ == State::kRunning) {
    pollfd p = {fd_, POLLIN, 0};
    const int ready = poll(&p, 1, wait ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) break;
    char chunk[4096];
    const ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0 && got_.size() < sizeof(std::uint32_t) + kMaxSongs * sizeof(Song)) {
      got_.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got > 0) kill(pid_, SIGKILL);  // more than it may send
    Finish();
  }
  if (state_ == State::kDone) songs = songs_;
  return state_;
}

}  // namespace dmp
