// Runs galvero in a pack under vgaterm headless, as a process the test can watch, signal and
// look into: its process tree, the files it leaves, the screen it ended on.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace badinput {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Field `n` (1-based, as in proc(5)) of /proc/PID/stat; empty when the process is gone.
inline std::string StatField(pid_t pid, int n) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  if (n == 2) return stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= n && rest >> field; i++) {
  }
  return field;
}

// A process has ended once it is gone or only its exit status is left.
inline bool Ended(pid_t pid) {
  const std::string state = StatField(pid, 3);
  return state.empty() || state == "Z" || state == "X";
}

// Every live process below `root`.
inline std::vector<pid_t> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0 || Ended(pid)) continue;
      all.emplace_back(pid, static_cast<pid_t>(std::atoi(StatField(pid, 4).c_str())));
    }
    ::closedir(d);
  }
  std::set<pid_t> found = {root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : all) {
      if (found.count(parent) && !found.count(pid)) grew = found.insert(pid).second;
    }
  }
  found.erase(root);
  return {found.begin(), found.end()};
}

// The first live process below `root` whose name is `comm`, or 0.
inline pid_t FindBelow(pid_t root, const std::string& comm) {
  for (pid_t pid : Descendants(root)) {
    if (StatField(pid, 2) == comm) return pid;
  }
  return 0;
}

template <typename Pred>
bool WaitUntil(Pred pred, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::string> env;
  std::string err_path;  // the process's standard error goes here
  int uid = -1;          // run as this user (and group), when the test may
};

inline pid_t Start(const Launch& l) {
  std::vector<char*> argv, envp;
  for (const std::string& a : l.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : l.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    const int err_fd = ::open(l.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(err_fd, 2);
    ::setpgid(0, 0);
    if (l.uid >= 0) {
      const gid_t gid = static_cast<gid_t>(l.uid);
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 ||
          ::setuid(static_cast<uid_t>(l.uid)) != 0) {
        ::_exit(125);
      }
    }
    if (::chdir(l.cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit code (128 + signal when killed), or -1 when it had to be killed after `timeout_ms`.
inline int Wait(pid_t pid, int timeout_ms) {
  int status = 0;
  const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                               timeout_ms);
  if (!ended) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace badinput
