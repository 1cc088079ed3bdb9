// Processes as /proc shows them: a test or benchmark finds a program inside vgaterm and reads
// its state, memory and CPU time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace support {

// Field `n` (1-based, as in proc(5)) of /proc/PID/stat; empty when the process is gone.
std::string StatField(pid_t pid, int n);

// A process has ended once it is gone or only its exit status is left.
bool Ended(pid_t pid);

// Every live process below `root`.
std::vector<pid_t> Descendants(pid_t root);

// The first live process below `root` whose name is `comm`, or 0.
pid_t FindBelow(pid_t root, const std::string& comm);

// Stops `pid` (SIGSTOP) at a moment when its process group is its terminal's foreground group,
// the program running there rather than one it started; false, and it runs on, when no try
// caught it so within `timeout_ms`. SIGCONT lets it go on.
bool StopInFront(pid_t pid, int timeout_ms);

// Whether `sig` waits for the process, sent to it or to its group and not yet taken.
bool SignalPending(pid_t pid, int sig);

// User plus system CPU time in clock ticks; -1 when the process is gone.
long CpuTicks(pid_t pid);

// The same to the nanosecond (the process's CPU clock), for figures far below a tick; -1 ns
// when the process is gone.
std::chrono::nanoseconds CpuTime(pid_t pid);

// CPU time of all its threads in nanoseconds, as the scheduler counts it (finer than the
// clock ticks); -1 when the process is gone.
long long CpuNs(pid_t pid);

// How often its threads have gone to sleep and been woken or preempted, all together; -1 when
// the process is gone.
long long ContextSwitches(pid_t pid);

// Resident memory (VmRSS) in kB; -1 when the process is gone.
long RssKb(pid_t pid);

// Checks `done` every 20 ms until it holds; false when `timeout_ms` passed first.
template <typename Pred>
bool WaitUntil(Pred done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace support
