#include "posix/posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "project.h"

extern char** environ;

namespace posix {

int WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd pfd = {fd, POLLOUT, 0};
        ::poll(&pfd, 1, 100);
        continue;
      }
      return errno;
    }
    if (w == 0) return ENOSPC;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

std::string OwnExecutable() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string OwnDirectory() {
  const std::string exe = OwnExecutable();
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : exe.substr(0, slash);
}

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

const char* PartDir(Part part) {
  switch (part) {
    case Part::kPrograms: return GALVERO_BINDIR;
    case Part::kHelpers: return GALVERO_LIBEXECDIR;
    case Part::kData: return GALVERO_DATADIR;
    case Part::kModules: return GALVERO_MODULEDIR;
  }
  return "";
}

}  // namespace

std::string InstalledFolder(Part part) {
  const std::string own = OwnDirectory();
  for (Part mine : {Part::kPrograms, Part::kHelpers}) {
    const std::string tail = std::string("/") + PartDir(mine);
    if (EndsWith(own, tail)) return own.substr(0, own.size() - tail.size()) + "/" + PartDir(part);
  }
  return {};
}

std::vector<std::string> ProgramFolders(Part part) {
  std::vector<std::string> dirs;
  if (const std::string own = OwnDirectory(); !own.empty()) dirs.push_back(own);
  if (const std::string installed = InstalledFolder(part);
      !installed.empty() && (dirs.empty() || installed != dirs[0])) {
    dirs.push_back(installed);
  }
  return dirs;
}

void PrintVersion(const char* name) { std::printf("%s (galvero) %s\n", name, GALVERO_VERSION); }

namespace {

// True when `arg` is --help or --version, which it then answers.
bool AnswerHelp(const char* arg, const char* name, const char* usage, const std::string& help) {
  if (std::strcmp(arg, "--help") == 0) {
    std::printf("%s%s", usage, help.c_str());
    return true;
  }
  if (std::strcmp(arg, "--version") == 0) {
    PrintVersion(name);
    return true;
  }
  return false;
}

}  // namespace

int ToolArguments(int argc, char** argv, const char* name, const char* usage,
                  const std::string& help, int min, int max) {
  for (int i = 1; i < argc; ++i) {
    if (AnswerHelp(argv[i], name, usage, help)) return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s (write a name that starts with '-' as ./%s)\n",
                   name, argv[i], argv[i]);
      return 2;
    }
  }
  if (argc - 1 < min || argc - 1 > max) {
    std::fputs(usage, stderr);
    return 2;
  }
  return -1;
}

std::vector<std::string> SplitPathList(std::string_view path) {
  std::vector<std::string> dirs;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view dir = path.substr(start, end - start);
    dirs.emplace_back(dir.empty() ? "." : dir);
    start = end + 1;
  }
  return dirs;
}

std::vector<std::string> PathDirectories() {
  const char* value = std::getenv("PATH");
  return SplitPathList(value ? value : "");
}

std::string FindExecutable(std::string_view name, const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    const std::string candidate = dir + "/" + std::string(name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

// ---- Environment -------------------------------------------------------------------------

namespace {

bool IsEntryOf(const std::string& entry, std::string_view name) {
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}

}  // namespace

Environment::Environment() {
  for (char** e = environ; *e != nullptr; ++e) entries_.emplace_back(*e);
}

void Environment::Set(std::string_view name, std::string_view value) {
  Unset(name);
  entries_.push_back(std::string(name) + "=" + std::string(value));
}

void Environment::Unset(std::string_view name) {
  std::erase_if(entries_, [&](const std::string& e) { return IsEntryOf(e, name); });
}

bool Environment::Has(std::string_view name) const {
  for (const std::string& e : entries_) {
    if (IsEntryOf(e, name)) return true;
  }
  return false;
}

char* const* Environment::data() {
  pointers_.clear();
  for (std::string& e : entries_) pointers_.push_back(e.data());
  pointers_.push_back(nullptr);
  return pointers_.data();
}

// ---- Spawn -------------------------------------------------------------------------------

pid_t Spawn(const std::string& path, const std::vector<std::string>& argv, Environment& env,
            const SpawnOptions& options, int& error) {
  error = 0;
  // Everything the child needs is made before the fork: it may only exec.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char* const* envp = env.data();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE, SIGTSTP, SIGTTOU}) {
      ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.setup) options.setup(options.context);
    if (options.search_path) {
      ::execvpe(path.c_str(), args.data(), envp);
    } else {
      ::execve(path.c_str(), args.data(), envp);
    }
    const int err = errno;
    [[maybe_unused]] ssize_t w = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  const int fork_errno = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    error = fork_errno;
    return -1;
  }
  // The pipe closes at the exec; an errno on it means the exec failed.
  int exec_errno = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = exec_errno;
    return -1;
  }
  return pid;
}

void MakeClearChannel(termios& t, bool ctrl_c_interrupts) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  for (cc_t& c : t.c_cc) c = _POSIX_VDISABLE;
  if (ctrl_c_interrupts) {
    t.c_lflag |= ISIG | NOFLSH;
    t.c_cc[VINTR] = 3;
  }
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

bool WriteFileAtomically(const std::string& path, const std::string& content,
                         std::string& error) {
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  const int write_errno = errno;
  if (std::fclose(f) != 0 || !ok) {
    error = path + ": " + std::strerror(ok ? errno : write_errno);
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::string AbsoluteVariable(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? std::string(v) : std::string();
}

int OpenRegularFile(const std::string& path, bool folders, std::string& error) {
  // Looked at before it is opened: opening a device acts on it (a serial line raises DTR, a
  // watchdog is armed), whatever is done with the descriptor afterwards.
  struct stat before{};
  if (::stat(path.c_str(), &before) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(before.st_mode) && !(folders && S_ISDIR(before.st_mode))) {
    error = S_ISDIR(before.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return -1;
  }
  // Without blocking and without taking a terminal, in case something else has been put in
  // its place since; then it must be the very file looked at.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat now{};
  if (::fstat(fd, &now) != 0 || now.st_dev != before.st_dev || now.st_ino != before.st_ino ||
      (now.st_mode & S_IFMT) != (before.st_mode & S_IFMT)) {
    ::close(fd);
    error = "changed while it was opened";
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

QuietStderr::QuietStderr() : saved_(::dup(2)) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, 2), ::close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ >= 0) ::dup2(saved_, 2), ::close(saved_);
}

}  // namespace posix
