// The program's terminal: a pty set up as a clear channel, the program started on it in a
// session of its own, and the end of it (exit code, or 128 + signal).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace vgaterm {

struct Child {
  pid_t pid = -1;
  int master_fd = -1;  // non-blocking, close-on-exec
};

// Starts argv[0] (searched on PATH) on a new pty. The child's environment gets VGATERM=1, the
// console's `key` as VGATERM_KEY, the sound device `sound_fd` (kept open in the child) as
// VGATERM_SOUND, or none when it is -1, and, when COMSPEC is unset, COMSPEC=`comspec`. Returns
// false with `error` set when the pty cannot be made or the program cannot be executed.
bool SpawnOnPty(const std::vector<std::string>& argv, const std::string& comspec,
                const std::string& key, int sound_fd, Child& child, std::string& error);

// Exit code of a waitpid status: the exit code, or 128 + the signal that killed it.
int ExitCodeOf(int status);

// Non-blocking reap: true and `code` set when the child has ended.
bool ReapChild(const Child& child, int& code);

// Ctrl-Break: SIGINT to the pty's foreground process group, the program that runs now (a child
// it started, while that runs, as DOS gives Ctrl-Break to the running program).
void InterruptForeground(const Child& child);

// Ends the process group that `pid` leads: SIGHUP (and SIGCONT, for a stopped one), then
// SIGKILL after `grace_ms` if the leader still runs. Returns its exit code; `as_asked` is true
// when it ended on the SIGHUP, within the grace, false when it had ended by itself before or
// had to be killed. Async-signal-safe: kill(), waitpid() and nanosleep() only.
int EndProgramGroup(pid_t pid, int grace_ms, bool& as_asked);

// The same for the child.
inline int EndChild(const Child& child, int grace_ms, bool& as_asked) {
  return EndProgramGroup(child.pid, grace_ms, as_asked);
}

}  // namespace vgaterm
