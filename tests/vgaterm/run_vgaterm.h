// Runs vgaterm as a process in a scratch directory, without a display, and gives back how it
// ended and what it wrote on its standard error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vgtest {

// Runs a command as a child process and collects what it writes to standard error. HeadlessEnv
// prepares the environment and ScratchDir a working directory; Run takes both, forks, and reads a
// pipe until it closes or the deadline passes. A Result starts at -1 and gets a real code only
// after the child has been reaped normally.
struct Result {
  int exit_code = -1;  // 128 + signal when killed; -1 when the test had to kill it
  std::string err;
};

// The environment of the test process minus DISPLAY/WAYLAND_DISPLAY, plus `extra`.
inline std::vector<std::string> HeadlessEnv(const std::vector<std::string>& extra,
                                            const std::vector<std::string>& drop = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    const std::string name = s.substr(0, s.find('='));
    bool skip = name == "DISPLAY" || name == "WAYLAND_DISPLAY";
    // Whole names are compared, so dropping COMSPEC leaves a variable called COMSPEC2 in place.
    for (const std::string& d : drop) skip |= name == d;
    if (!skip) env.push_back(s);
  }
  // Extras are appended, not merged: a name that is also inherited must be in `drop`, or it
  // appears twice.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// There is no PATH search, and a relative args[0] is resolved after the chdir, so from `cwd`.
inline Result Run(const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& env, int timeout_ms = 20000) {
  Result r;
  int err[2];
  // Close-on-exec keeps both pipe ends out of the new program; the copy dup2 makes on descriptor 2
  // doesn't inherit the flag and survives.
  if (pipe2(err, O_CLOEXEC) != 0) return r;
  // These pointers borrow from `args` and `env`, which must stay unchanged until execve.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err[1], 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Without this the parent would hold a write end itself, and read could never report end of
  // file.
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[4096];
  for (;;) {
    // The time left is worked out afresh on each pass, so a child that keeps writing can't extend
    // the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{err[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      // Text read so far stays in r.err, and the waitpid leaves no zombie behind.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(err[0]);
      return r;
    }
    const ssize_t n = read(err[0], buf, sizeof buf);
    // End of file needs every holder of the pipe gone, including descendants that inherited
    // standard error.
    if (n <= 0) break;
    r.err.append(buf, static_cast<std::size_t>(n));
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// A fresh scratch directory for one test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp replaces the X's in place, hence the writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vgaterm_test.XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(*this / name, std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    // A missing file reads as an empty string.
    std::ifstream in(*this / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};

}  // namespace vgtest
