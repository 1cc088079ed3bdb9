// Runs a program as a child with its standard input and output on pipes, the way vgaterm's
// pty would feed it, and gives back what it wrote, what it left unread and how it ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace testchild {

// The descriptor number the child gets for the directory hand-back.
constexpr int kCwdFd = 7;

struct Spec {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::string cwd = ".";
  std::vector<std::string> env;          // the whole environment
  std::string input;                     // what is waiting on standard input
  bool cwd_pipe = false;                 // give the child a hand-back pipe at kCwdFd
  int timeout_ms = 10000;
  // When set: once the output holds this text, the child has `then_ms` more to end by itself.
  std::string wait_for;
  int then_ms = 0;
};

struct Result {
  int exit_code = -1;        // -1 when it did not end by itself
  bool timed_out = false;    // still running at the deadline, and killed
  std::string out;           // everything written to standard output
  std::string unread;        // input still waiting when it ended
  std::string handed_back;   // what arrived on the hand-back pipe
};

inline std::string DrainNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

inline Result Run(const Spec& spec) {
  Result r;
  int in[2], out[2], cwd[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return r;
  if (spec.cwd_pipe && pipe2(cwd, O_CLOEXEC) != 0) return r;
  // The input fits the pipe, and the write end stays open so the child never sees an end.
  if (write(in[1], spec.input.data(), spec.input.size()) != static_cast<ssize_t>(spec.input.size())) {
    return r;
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : spec.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (spec.cwd_pipe) dup2(cwd[1], kCwdFd);
    if (chdir(spec.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  if (spec.cwd_pipe) close(cwd[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(spec.timeout_ms);
  bool seen = false;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
    if (!seen && !spec.wait_for.empty() && r.out.find(spec.wait_for) != std::string::npos) {
      seen = true;
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(spec.then_ms);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!r.timed_out && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  r.unread = DrainNonBlocking(in[0]);
  if (spec.cwd_pipe) {
    r.handed_back = DrainNonBlocking(cwd[0]);
    close(cwd[0]);
  }
  close(in[0]);
  close(in[1]);
  close(out[0]);
  return r;
}

}  // namespace testchild
