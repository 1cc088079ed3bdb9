/*
 * Runs a program on a new pseudoterminal and turns its end into an exit code. SpawnOnPty sets up
 * the terminal pair, forks, and waits on a close-on-exec pipe to learn whether exec worked. On
 * success the caller holds the pid and the nonblocking master. It can then poll with ReapChild or
 * force the end with EndChild. A process can be reaped once, so neither call fits a child whose
 * code has already been collected.
 */
#include "pc/pty.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace vgaterm {

void MakeClearChannel(termios& t) {
  cfmakeraw(&t);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  // Ctrl-Break/Ctrl-C signal the foreground program; a signal must not throw away screen output
  // that is still on its way (NOFLSH).
  t.c_lflag |= ISIG | NOFLSH;
  // Disabling every character first leaves byte 3 as the one input that raises a signal; quit and
  // suspend bytes pass as data. VMIN and VTIME live in the same array, so they must be set after
  // this loop.
  for (cc_t& c : t.c_cc) c = _POSIX_VDISABLE;
  t.c_cc[VINTR] = 3;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

namespace {

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(int slave_fd, char* const* argv, char* const* envp, int report_fd) {
  // A new session has no controlling terminal, so the next call can claim the slave. It also makes
  // the child a group leader, which EndChild's negative pid relies on.
  setsid();
  ioctl(slave_fd, TIOCSCTTY, 0);
  dup2(slave_fd, 0);
  dup2(slave_fd, 1);
  dup2(slave_fd, 2);
  if (slave_fd > 2) close(slave_fd);
  // A blocked mask and ignored signals survive exec, so the program would inherit them without
  // this reset.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE, SIGQUIT, SIGTSTP}) {
    signal(sig, SIG_DFL);
  }
  execvpe(argv[0], argv, envp);
  const int err = errno;
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

}  // namespace

// Returns once exec has succeeded or failed. `child` is written only on success; each failure
// closes what was opened.
bool SpawnOnPty(const std::vector<std::string>& argv, const std::string& comspec, Child& child,
                std::string& error) {
  if (argv.empty()) {
    error = "no program to run";
    return false;
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error = std::string("cannot open a pty: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  const char* slave_name = ptsname(master);
  const int slave = slave_name ? open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    error = std::string("cannot open the pty's terminal: ") + std::strerror(errno);
    close(master);
    return false;
  }
  termios t{};
  tcgetattr(slave, &t);
  MakeClearChannel(t);
  tcsetattr(slave, TCSANOW, &t);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &ws);

  // Prepared before fork: the child may only make async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // An inherited VGATERM is dropped so that only one entry exists, while an inherited COMSPEC wins
  // over the argument.
  std::vector<std::string> env_strings{"VGATERM=1"};
  bool has_comspec = false;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "VGATERM=", 8) == 0) continue;
    if (std::strncmp(*e, "COMSPEC=", 8) == 0) has_comspec = true;
    env_strings.emplace_back(*e);
  }
  if (!has_comspec && !comspec.empty()) env_strings.push_back("COMSPEC=" + comspec);
  std::vector<char*> envp;
  // Pointers are taken after the last push_back, since growing the vector would move the strings.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    close(master);
    close(slave);
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The slave must survive exec; the master and the report pipe must not.
    fcntl(slave, F_SETFD, 0);
    ExecChild(slave, args.data(), envp.data(), report[1]);
  }
  const int fork_errno = errno;
  // With the parent's write end still open, the read below would never see end of file after a
  // successful exec.
  close(report[1]);
  close(slave);
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(fork_errno);
    close(report[0]);
    close(master);
    return false;
  }
  int exec_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &exec_errno, sizeof exec_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  // Zero bytes mean exec closed the pipe; a whole int is the child's errno, and that child is
  // reaped here.
  if (n == sizeof exec_errno) {
    waitpid(pid, nullptr, 0);
    close(master);
    error = "cannot run " + argv[0] + ": " + std::strerror(exec_errno);
    return false;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  child.pid = pid;
  child.master_fd = master;
  return true;
}

// A death by signal maps as in shells: SIGKILL, 9, gives 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Never blocks; `code` stays untouched when this returns false.
bool ReapChild(const Child& child, int& code) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(child.pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == child.pid) {
    code = ExitCodeOf(status);
    return true;
  }
  return false;
}

int EndChild(const Child& child, int grace_ms) {
  int code = 0;
  if (ReapChild(child, code)) return code;
  kill(-child.pid, SIGHUP);
  kill(child.pid, SIGHUP);
  // SIGHUP alone can be ignored; a stopped program needs SIGCONT to see it.
  kill(-child.pid, SIGCONT);
  // Polls every 5 ms: a grace of 12 checks at 0, 5 and 10, then kills after about 15 ms.
  for (int waited = 0; waited < grace_ms; waited += 5) {
    if (ReapChild(child, code)) return code;
    timespec ts{0, 5'000'000};
    nanosleep(&ts, nullptr);
  }
  kill(-child.pid, SIGKILL);
  kill(child.pid, SIGKILL);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCodeOf(status);
}

}  // namespace vgaterm
