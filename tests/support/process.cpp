/*
 * Starts a program with its standard descriptors on pipes, /dev/null, a file or a pty, and gathers
 * what it writes into one Result. The constructor forks and execs; ReadUntil and Wait then call
 * Pump in a loop, which moves ready pipe data into result_. Wait ends with Reap, which records how
 * the process ended, and Drain, which takes what is left in the pipes. A descriptor of -1 means
 * closed or not in use, and pid_ may be signalled only until reaped_ is set.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/pty.h"

extern char** environ;

namespace support {
namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// `from` at descriptor `to` in the child, open across the exec.
void Place(int from, int to) {
  // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
  // cleared by hand; a real dup2 copy comes without it.
  if (from == to) {
    ::fcntl(to, F_SETFD, 0);
  } else {
    ::dup2(from, to);
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Everything the pipe holds now, without waiting.
std::string TakeWaiting(int fd) {
  // A process the child started may still hold the write end, so a blocking read could wait for an
  // end that does not come. Non-blocking, the read fails once the pipe is empty, and the loop
  // stops.
  std::string data;
  if (fd < 0) return data;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) data.append(buf, std::size_t(n));
  return data;
}

}  // namespace

std::vector<std::string> Environment(const std::vector<std::string>& set,
                                     const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = NameOf(entry);
    // An inherited entry also goes when `set` has its name: HOME=/a here and HOME=/b in `set`
    // leave only HOME=/b.
    const bool out = std::find(unset.begin(), unset.end(), name) != unset.end() ||
                     std::any_of(set.begin(), set.end(),
                                 [&](const std::string& s) { return NameOf(s) == name; });
    if (!out) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

Process::Process(const Command& c) : own_group_(c.own_group) {
  std::vector<std::string> env = c.clean_env ? c.env : Environment(c.env, c.unset);
  // The pointers refer to strings in c.argv and env, which must stay unchanged until execve.
  // Building them before the fork spares the child the allocations.
  std::vector<char*> argv, envp;
  for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // pid_ is still -1 on this and the following early returns, so started() is false and Wait
  // returns the default result.
  if (c.argv.empty()) return;

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, back[2] = {-1, -1};
  const bool capture = !c.quiet;
  // With O_CLOEXEC the program receives just the descriptors that Place puts there, and no stray
  // write end that would hold a pipe open.
  if ((c.input && ::pipe2(in, O_CLOEXEC) != 0) ||
      (capture && !c.terminal && ::pipe2(out, O_CLOEXEC) != 0) ||
      (capture && c.err_file.empty() && ::pipe2(err, O_CLOEXEC) != 0) ||
      (c.hand_back_fd >= 0 && ::pipe2(back, O_CLOEXEC) != 0)) {
    return;
  }
  // It fits the pipe; the write end stays open, so the child never reads an end.
  if (c.input && !c.input->empty() &&
      ::write(in[1], c.input->data(), c.input->size()) != static_cast<ssize_t>(c.input->size())) {
    return;
  }

  pid_ = ::fork();
  if (pid_ == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (c.own_group) ::setpgid(0, 0);
    // Only a session leader can take a controlling terminal, so setsid comes before TIOCSCTTY.
    if (c.terminal != nullptr) {
      ::setsid();
      ::ioctl(c.terminal->slave(), TIOCSCTTY, 0);
      Place(c.terminal->slave(), 0);
      Place(c.terminal->slave(), 1);
    } else {
      Place(c.input ? in[0] : null_fd, 0);
      Place(capture ? out[1] : null_fd, 1);
    }
    if (!c.err_file.empty()) {
      Place(::open(c.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), 2);
    } else {
      Place(capture ? err[1] : null_fd, 2);
    }
    if (c.hand_back_fd >= 0) Place(back[1], c.hand_back_fd);
    // The user goes last, because giving up root also gives up the right to change the groups.
    // Failures before the program runs show as exit codes: 125 here, 126 for the directory, 127
    // for the exec.
    if (c.uid >= 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(c.uid)) != 0 ||
          ::setuid(static_cast<uid_t>(c.uid)) != 0) {
        ::_exit(125);
      }
    }
    // This follows the change of user, so that user needs access to the directory, and a relative
    // argv[0] is looked up from it.
    if (!c.cwd.empty() && ::chdir(c.cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // While the parent held its own copies of the write ends, reading would never reach the end of
  // these pipes.
  CloseFd(out[1]);
  CloseFd(err[1]);
  CloseFd(back[1]);
  in_ = in[1];
  in_read_ = in[0];  // kept, to tell what was left unread
  out_ = out[0];
  err_ = err[0];
  back_ = back[0];
  if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

Process::~Process() {
  if (pid_ > 0 && !reaped_) {
    // The child sets up its group itself and may not have got there yet, so pid_ is signalled as
    // well as the group.
    if (own_group_) ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  for (int* fd : {&in_, &in_read_, &out_, &err_, &back_, &pidfd_}) CloseFd(*fd);
}

void Process::Type(std::string_view bytes) {
  // A pipe may take only part of the bytes, so the rest is offered again; on an error it is
  // dropped.
  while (in_ >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Process::CloseInput() { CloseFd(in_); }

void Process::Signal(int sig) {
  // Once reaped, the number may belong to another process.
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

// Does one poll and at most one read per ready descriptor. owners[i] points to the member behind
// fds[i], which selects the string to append to and lets the member be reset at the end of its
// pipe.
void Process::Pump(int timeout_ms, bool watch_end) {
  pollfd fds[4];
  int* owners[4];
  nfds_t n = 0;
  for (int* fd : {&out_, &err_, &back_}) {
    if (*fd >= 0) {
      fds[n] = {*fd, POLLIN, 0};
      owners[n++] = fd;
    }
  }
  if (watch_end && pidfd_ >= 0 && !reaped_) {
    fds[n] = {pidfd_, POLLIN, 0};
    owners[n++] = &pidfd_;
  }
  // The short sleep keeps the callers' loops from spinning when there is nothing to poll.
  if (n == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 5)));
    return;
  }
  if (::poll(fds, n, timeout_ms) <= 0) return;
  for (nfds_t i = 0; i < n; ++i) {
    // The pidfd only wakes the poll and is not read; reading a pipe without an event could block.
    if (owners[i] == &pidfd_ || fds[i].revents == 0) continue;
    char buf[65536];
    const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
    if (got <= 0) {
      // Left open, a pipe at its end would make each later poll return at once.
      CloseFd(*owners[i]);
      continue;
    }
    std::string& into = owners[i] == &out_   ? result_.out
                        : owners[i] == &err_ ? result_.err
                                             : result_.handed_back;
    into.append(buf, static_cast<std::size_t>(got));
  }
}

void Process::Reap(bool block) {
  int status = 0;
  rusage ru{};
  // Without blocking, wait4 returns 0 while the child runs, and nothing is changed.
  if (::wait4(pid_, &status, block ? 0 : WNOHANG, &ru) != pid_) return;
  reaped_ = true;
  result_.max_rss_kb = ru.ru_maxrss;
  if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
  // SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) result_.exit_code = 128 + WTERMSIG(status);
}

bool Process::Ended() {
  if (pid_ <= 0) return true;
  if (!reaped_) Reap(false);
  return reaped_;
}

void Process::Drain() {
  result_.out += TakeWaiting(out_);
  result_.err += TakeWaiting(err_);
  result_.handed_back += TakeWaiting(back_);
  for (int* fd : {&out_, &err_, &back_}) CloseFd(*fd);
  // This is the parent's own copy of the input's read end, so it yields the bytes the child did
  // not consume.
  result_.unread = TakeWaiting(in_read_);
}

bool Process::ReadUntil(std::string_view text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (result_.out.find(text) == std::string::npos && out_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // The end is not watched here: an ended process keeps its pidfd readable, and each poll would
    // return at once while the pipe is still open.
    Pump(static_cast<int>(std::min<long>(left.count(), 100)), false);
  }
  return result_.out.find(text) != std::string::npos;
}

const Result& Process::Wait(int timeout_ms) {
  if (pid_ <= 0) return result_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!Ended()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (timeout_ms >= 0 && left.count() <= 0) {
      if (own_group_) ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      Reap(true);
      result_.timed_out = true;
      // Reap has just stored 137 for the SIGKILL, which is replaced to mark the deadline.
      result_.exit_code = -1;
      break;
    }
    // The pidfd wakes the poll at the end; without one, look again soon.
    const long slice = pidfd_ >= 0 ? 1000 : 5;
    Pump(static_cast<int>(timeout_ms < 0 ? slice : std::min<long>(left.count(), slice)), true);
  }
  // The process can end with output still in the pipes, so this comes after the loop.
  Drain();
  return result_;
}

Result Run(const Command& command, int timeout_ms) {
  Process p(command);
  return p.Wait(timeout_ms);
}

}  // namespace support
