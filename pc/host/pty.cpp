#include "pc/host/pty.h"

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

#include "machine/protocol.h"
#include "machine/sound.h"
#include "posix/posix.h"

namespace vgaterm {

namespace {

struct ChildFds {
  int slave, sound;
};

// In the child before the exec: the pty becomes its controlling terminal and its standard
// input, output and error; the sound device stays open across the exec.
void AttachToPty(void* context) {
  const auto* fds = static_cast<const ChildFds*>(context);
  const int slave_fd = fds->slave;
  if (fds->sound >= 0) fcntl(fds->sound, F_SETFD, 0);
  fcntl(slave_fd, F_SETFD, 0);  // should it be 0, 1 or 2 itself, dup2 leaves it close-on-exec
  setsid();
  ioctl(slave_fd, TIOCSCTTY, 0);
  dup2(slave_fd, 0);
  dup2(slave_fd, 1);
  dup2(slave_fd, 2);
  if (slave_fd > 2) close(slave_fd);
}

}  // namespace

bool SpawnOnPty(const std::vector<std::string>& argv, const std::string& comspec,
                const std::string& key, int sound_fd, Child& child, std::string& error) {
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
  posix::MakeClearChannel(t);
  tcsetattr(slave, TCSANOW, &t);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &ws);

  posix::Environment env;
  env.Set("VGATERM", "1");
  env.Set(machine::protocol::kKeyVariable, key);
  // Only this vgaterm's device: never one named by the caller's environment.
  if (sound_fd >= 0) {
    env.Set(machine::sound::kVariable, std::to_string(sound_fd));
  } else {
    env.Unset(machine::sound::kVariable);
  }
  if (!env.Has("COMSPEC") && !comspec.empty()) env.Set("COMSPEC", comspec);
  ChildFds fds{slave, sound_fd};
  posix::SpawnOptions options;
  options.search_path = true;
  options.setup = AttachToPty;
  options.context = &fds;
  int err = 0;
  const pid_t pid = posix::Spawn(argv[0], argv, env, options, err);
  close(slave);
  if (pid < 0) {
    close(master);
    error = "cannot run " + argv[0] + ": " + std::strerror(err);
    return false;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  child.pid = pid;
  child.master_fd = master;
  return true;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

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

void InterruptForeground(const Child& child) {
  if (child.master_fd < 0) return;
  // On the master Linux answers for the pty's terminal, the child's.
  const pid_t group = tcgetpgrp(child.master_fd);
  if (group > 1) kill(-group, SIGINT);
}

int EndProgramGroup(pid_t pid, int grace_ms, bool& as_asked) {
  as_asked = false;
  int code = 0;
  const Child leader{pid, -1};
  if (ReapChild(leader, code)) return code;
  kill(-pid, SIGHUP);
  kill(pid, SIGHUP);
  // SIGHUP alone can be ignored; a stopped program needs SIGCONT to see it.
  kill(-pid, SIGCONT);
  for (int waited = 0; waited < grace_ms; waited += 5) {
    if (ReapChild(leader, code)) {
      as_asked = true;
      return code;
    }
    timespec ts{0, 5'000'000};
    nanosleep(&ts, nullptr);
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCodeOf(status);
}

}  // namespace vgaterm
