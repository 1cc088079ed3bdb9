// Program execution on POSIX: the child in a process group of its own that takes the terminal's
// foreground, the pack's root and the hand-back pipe inherited, the directory it writes there
// read back; and vgaterm exec'd around a program that needs it.
#include "platform/system/programs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "posix/posix.h"

extern "C" char __executable_start;  // the executable's load address (GNU linkers define it)

namespace sys {

namespace {

// The environment variable that names the write end of the hand-back pipe in the child.
constexpr char kHandBackVariable[] = "DOS_CWD_FD";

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

// Waits for the child; 0, or the errno of its start.
int RunChild(const std::string& path, const std::vector<std::string>& argv,
             const std::string& here, int cwd_write_fd) {
  posix::Environment env;
  env.Set(kHandBackVariable, std::to_string(cwd_write_fd));
  if (!here.empty()) env.Set("PWD", here);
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
  int err = 0;
  const pid_t pid = posix::Spawn(path, argv, env, options, err);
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
  return pid > 0 ? 0 : err;
}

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

int RunProgram(const std::string& path, const std::vector<std::string>& argv,
               const std::string& here, std::string& handed_back) {
  handed_back.clear();
  int cwd_pipe[2];
  if (::pipe2(cwd_pipe, O_CLOEXEC) != 0) return errno;
  const int err = RunChild(path, argv, here, cwd_pipe[1]);
  ::close(cwd_pipe[1]);
  // Grandchildren may still hold the write end, so only what is there is read.
  ::fcntl(cwd_pipe[0], F_SETFL, O_NONBLOCK);
  ReadAll(cwd_pipe[0], handed_back);
  ::close(cwd_pipe[0]);
  while (!handed_back.empty() && (handed_back.back() == '\n' || handed_back.back() == '\0')) {
    handed_back.pop_back();
  }
  return err;
}

void HandBackDirectoryOnExit() {
  const char* value = std::getenv(kHandBackVariable);
  if (value == nullptr) return;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  const bool valid = end != value && *end == '\0' && fd >= 0 && fd <= INT_MAX;
  // Taken out of the environment and kept from the programs started from here: they would
  // otherwise hand their own directory to our caller.
  ::unsetenv(kHandBackVariable);
  if (!valid || ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return;
  g_hand_back_fd = static_cast<int>(fd);
  std::atexit(HandBackDirectory);
}

std::vector<std::string> PathFolders() { return posix::PathDirectories(); }

void StartInVgaterm(int argc, char** argv, const std::vector<std::string>& options) {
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
  std::vector<std::string> args = {vgaterm};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"--", exe});
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  ::execv(vgaterm.c_str(), pointers.data());
  std::fprintf(stderr, "%s: cannot start vgaterm: %s: %s\n", name, vgaterm.c_str(),
               std::strerror(errno));
  std::exit(1);
}

std::uint32_t CodeOffset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(&__executable_start));
}

}  // namespace sys
