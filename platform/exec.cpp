// Program execution (the child gets the console, the keyboard and Ctrl-Break while it runs),
// the directory hand-back, and starting vgaterm around a program that needs it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/process.h"

extern char** environ;

using namespace platform_internal;

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

bool InsideVgaterm() { return Inside(); }

namespace {

// DOS EXEC's errors: 2 no such program, 5 not allowed (no permission, a directory), 8 anything
// else (DOS: not enough memory, the catch-all of a failed load).
int ExecErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return kErrFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrAccessDenied;
    default: return 8;
  }
}

void ReadAll(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r > 0) {
      out.append(buf, static_cast<std::size_t>(r));
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// Makes `pgrp` the terminal's foreground group; SIGTTOU would stop a background caller.
void SetForeground(pid_t pgrp) {
  struct sigaction ignore, old;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTOU, &ignore, &old);
  ::tcsetpgrp(0, pgrp);
  ::sigaction(SIGTTOU, &old, nullptr);
}

}  // namespace

int ExecProgram(std::string_view path, std::string_view args) {
  SyncAll();
  std::string host;
  int rc = ResolveDosName(path, host);
  if (rc != 0) return rc;

  std::vector<std::string> argv_text;
  argv_text.emplace_back(path);
  for (std::string& a : SplitCommandTail(args)) argv_text.push_back(std::move(a));
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int status_pipe[2], cwd_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return 8;
  if (::pipe2(cwd_pipe, O_CLOEXEC) != 0) {
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return 8;
  }
  // The environment is built before the fork: the child only execs.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "DOS_CWD_FD=", 11) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back("DOS_CWD_FD=" + std::to_string(cwd_pipe[1]));
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Hand the terminal over only when it is ours to give: a caller started in the background
  // must not take it from the shell afterwards.
  const bool tty = ::isatty(0) != 0 && ::tcgetpgrp(0) == ::getpgrp();
  TerminalForChild();
  pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {status_pipe[0], status_pipe[1], cwd_pipe[0], cwd_pipe[1]}) ::close(fd);
    TerminalAfterChild();
    return 8;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    // The child takes the terminal itself, before it execs: a program that sets the terminal's
    // mode at once would otherwise be stopped by SIGTTOU whenever it ran before the caller's
    // tcsetpgrp, and stay stopped.
    if (tty) SetForeground(::getpid());
    for (int sig : {SIGINT, SIGPIPE, SIGTTOU, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::fcntl(cwd_pipe[1], F_SETFD, 0);  // the one descriptor the child keeps
    ::execve(host.c_str(), argv.data(), envp.data());
    int err = errno;
    [[maybe_unused]] ssize_t w = ::write(status_pipe[1], &err, sizeof err);
    ::_exit(127);
  }
  // Both sides set the group, so neither order of events races. The foreground is the child's
  // alone to take: done here too, it could come after the child has handed the terminal on to
  // its own child and take it back from that one.
  ::setpgid(pid, pid);
  ::close(status_pipe[1]);
  ::close(cwd_pipe[1]);

  int err = 0;
  ssize_t got;
  do {
    got = ::read(status_pipe[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(status_pipe[0]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (tty) SetForeground(::getpgrp());
  TerminalAfterChild();
  ForgetScreenAndKeys();

  // The child's last directory, if it handed one back. Grandchildren may still hold the write
  // end, so read only what is there.
  std::string dir;
  ::fcntl(cwd_pipe[0], F_SETFL, O_NONBLOCK);
  ReadAll(cwd_pipe[0], dir);
  ::close(cwd_pipe[0]);
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\0')) dir.pop_back();
  struct stat st;
  if (!dir.empty() && dir[0] == '/' && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    [[maybe_unused]] int r = ::chdir(dir.c_str());
  }

  if (got == static_cast<ssize_t>(sizeof err)) return ExecErrorFromErrno(err);
  return 0;
}

void EnsureVgaterm(int argc, char** argv) {
  if (Inside()) return;
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "program";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;

  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "%s: cannot start vgaterm: cannot find this program: %s\n", name,
                 std::strerror(errno));
    std::exit(1);
  }
  self[n] = '\0';
  std::string exe = self;

  std::string vgaterm = exe.substr(0, exe.rfind('/') + 1) + "vgaterm";
  if (::access(vgaterm.c_str(), X_OK) != 0) {
    vgaterm.clear();
    std::string path = GetEnv("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      std::string dir = path.substr(start, end - start);
      std::string candidate = (dir.empty() ? "." : dir) + "/vgaterm";
      if (::access(candidate.c_str(), X_OK) == 0) {
        vgaterm = candidate;
        break;
      }
      start = end + 1;
    }
  }
  if (vgaterm.empty()) {
    std::fprintf(stderr, "%s: cannot start vgaterm: not found beside %s nor on PATH\n", name,
                 exe.c_str());
    std::exit(1);
  }
  std::vector<char*> args;
  args.push_back(vgaterm.data());
  static char dashes[] = "--";
  args.push_back(dashes);
  args.push_back(exe.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(vgaterm.c_str(), args.data());
  std::fprintf(stderr, "%s: cannot start vgaterm: %s: %s\n", name, vgaterm.c_str(),
               std::strerror(errno));
  std::exit(1);
}
