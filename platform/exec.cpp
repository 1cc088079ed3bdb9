// Program execution (the child gets the console, the keyboard and Ctrl-Break while it runs),
// the directory hand-back, and starting vgaterm around a program that needs it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "posix/posix.h"

using namespace platform_internal;

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::vector<std::string> PathDirectories() { return posix::SplitPathList(GetEnv("PATH")); }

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

namespace {

// The argument vector: the program's name as given, then the command tail's words.
std::vector<std::string> ArgvOf(std::string_view path, std::string_view args) {
  std::vector<std::string> argv;
  argv.emplace_back(path);
  for (std::string& a : SplitCommandTail(args)) argv.push_back(std::move(a));
  return argv;
}

// In the child before the exec.
struct ChildContext {
  bool take_terminal;
  int cwd_fd;   // the descriptors the child keeps: the hand-back pipe
  int root_fd;  // and the pack's root (-1: none)
};

void SetUpChild(void* context) {
  const auto* c = static_cast<const ChildContext*>(context);
  ::setpgid(0, 0);
  // The child takes the terminal itself, before it execs: a program that sets the terminal's
  // mode at once would otherwise be stopped by SIGTTOU whenever it ran before the caller's
  // tcsetpgrp, and stay stopped.
  if (c->take_terminal) SetForeground(::getpid());
  ::fcntl(c->cwd_fd, F_SETFD, 0);
  if (c->root_fd >= 0) ::fcntl(c->root_fd, F_SETFD, 0);
}

// Waits for the child; 0, or the DOS error of its start.
int RunChild(const std::string& host, const std::vector<std::string>& argv, int cwd_write_fd) {
  posix::Environment env;
  env.Set("DOS_CWD_FD", std::to_string(cwd_write_fd));
  // The logical directory, so that a "cd.." in the child goes back the way it came.
  if (std::string here; GetCurrentDir(here) == 0) env.Set("PWD", here);
  // The root itself, not its name: the child's root is this one's, wherever it is by now.
  const int root_fd = PackRootHandle();
  if (root_fd >= 0) {
    env.Set(kPackRootFdVariable, std::to_string(root_fd));
  } else {
    env.Unset(kPackRootFdVariable);
  }
  // Hand the terminal over only when it is ours to give: a caller started in the background
  // must not take it from the shell afterwards.
  ChildContext context{::isatty(0) != 0 && ::tcgetpgrp(0) == ::getpgrp(), cwd_write_fd, root_fd};
  posix::SpawnOptions options;
  options.setup = SetUpChild;
  options.context = &context;
  TerminalForChild();
  int err = 0;
  const pid_t pid = posix::Spawn(host, argv, env, options, err);
  if (pid > 0) {
    // Both sides set the group, so neither order of events races. The foreground is the
    // child's alone to take: done here too, it could come after the child has handed the
    // terminal on to its own child and take it back from that one.
    ::setpgid(pid, pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (context.take_terminal) SetForeground(::getpgrp());
  TerminalAfterChild();
  ForgetScreenAndKeys();
  return pid > 0 ? 0 : ExecErrorFromErrno(err);
}

// The directory the child handed back, if it did: it becomes ours. Grandchildren may still
// hold the write end, so only what is there is read.
void AdoptHandedBackDirectory(int cwd_read_fd) {
  std::string dir;
  ::fcntl(cwd_read_fd, F_SETFL, O_NONBLOCK);
  ReadAll(cwd_read_fd, dir);
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\0')) dir.pop_back();
  // Anything but a plain absolute directory leaves ours as it was.
  EnterDirectory(dir);
}

}  // namespace

int ExecProgram(std::string_view path, std::string_view args) {
  SyncAll();
  std::string host;
  if (int rc = ResolveDosName(path, host)) return rc;
  int cwd_pipe[2];
  if (::pipe2(cwd_pipe, O_CLOEXEC) != 0) return 8;
  const int rc = RunChild(host, ArgvOf(path, args), cwd_pipe[1]);
  ::close(cwd_pipe[1]);
  AdoptHandedBackDirectory(cwd_pipe[0]);
  ::close(cwd_pipe[0]);
  return rc;
}

namespace {

int g_hand_back_fd = -1;

void HandBackDirectory() {
  const int fd = g_hand_back_fd;
  g_hand_back_fd = -1;
  if (fd < 0) return;
  std::string dir;
  // A caller that cannot take it keeps its own directory; nothing to report.
  if (GetCurrentDir(dir) == 0) posix::WriteAll(fd, dir);
  ::close(fd);
}

}  // namespace

void HandBackDirectoryOnExit() {
  const char* value = std::getenv("DOS_CWD_FD");
  if (value == nullptr) return;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  const bool valid = end != value && *end == '\0' && fd >= 0 && fd <= INT_MAX;
  // Taken out of the environment and kept from the programs started from here: they would
  // otherwise hand their own directory to our caller.
  ::unsetenv("DOS_CWD_FD");
  if (!valid || ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return;
  g_hand_back_fd = static_cast<int>(fd);
  std::atexit(HandBackDirectory);
}

void EnsureVgaterm(int argc, char** argv) {
  if (Inside()) return;
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "program";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;

  const std::string exe = posix::OwnExecutable();
  if (exe.empty()) {
    std::fprintf(stderr, "%s: cannot start vgaterm: cannot find this program: %s\n", name,
                 std::strerror(errno));
    std::exit(1);
  }
  std::string vgaterm = posix::FindExecutable("vgaterm", {posix::OwnDirectory()});
  if (vgaterm.empty()) vgaterm = posix::FindExecutable("vgaterm", posix::PathDirectories());
  if (vgaterm.empty()) {
    std::fprintf(stderr, "%s: cannot start vgaterm: not found beside %s nor on PATH\n", name,
                 exe.c_str());
    std::exit(1);
  }
  std::vector<std::string> args = {vgaterm, "--", exe};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  ::execv(vgaterm.c_str(), pointers.data());
  std::fprintf(stderr, "%s: cannot start vgaterm: %s: %s\n", name, vgaterm.c_str(),
               std::strerror(errno));
  std::exit(1);
}
