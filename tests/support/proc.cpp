#include "tests/support/proc.h"

#include <dirent.h>
#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "tests/support/files.h"

namespace support {

std::string StatField(pid_t pid, int n) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return "";
  if (n == 1) return stat.substr(0, open - 1);
  if (n == 2) return stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= n && rest >> field; i++) {
  }
  return field;
}

bool Ended(pid_t pid) {
  const std::string state = StatField(pid, 3);
  return state.empty() || state == "Z" || state == "X";
}

std::vector<pid_t> Descendants(pid_t root) {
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

pid_t FindBelow(pid_t root, const std::string& comm) {
  for (pid_t pid : Descendants(root)) {
    if (StatField(pid, 2) == comm) return pid;
  }
  return 0;
}

bool StopInFront(pid_t pid, int timeout_ms) {
  return WaitUntil(
      [&] {
        ::kill(pid, SIGSTOP);
        if (!WaitUntil([&] { return StatField(pid, 3) == "T" || Ended(pid); }, 1000)) return false;
        // Field 8 is the terminal's foreground group.
        if (StatField(pid, 8) == StatField(pid, 5)) return true;
        ::kill(pid, SIGCONT);
        return false;
      },
      timeout_ms);
}

bool SignalPending(pid_t pid, int sig) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  const unsigned long long bit = 1ull << (sig - 1);
  for (std::string line; std::getline(status, line);) {
    // SigPnd: sent to the thread; ShdPnd: to the process or its group.
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
    }
  }
  return false;
}

long CpuTicks(pid_t pid) {
  const std::string utime = StatField(pid, 14), stime = StatField(pid, 15);
  if (utime.empty() || stime.empty()) return -1;
  return std::stol(utime) + std::stol(stime);
}

std::chrono::nanoseconds CpuTime(pid_t pid) {
  clockid_t clock;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) {
    return std::chrono::nanoseconds(-1);
  }
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

namespace {

// The threads of `pid` as /proc/PID/task/TID paths.
std::vector<std::string> Tasks(pid_t pid) {
  std::vector<std::string> tasks;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return tasks;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') tasks.push_back(dir + "/" + e->d_name);
  }
  closedir(d);
  return tasks;
}

// `of` summed over the threads of `pid`, each named by its /proc/PID/task/TID path; -1 when
// there is no such process.
long long SumOverTasks(pid_t pid, const std::function<long long(const std::string&)>& of) {
  const std::vector<std::string> tasks = Tasks(pid);
  if (tasks.empty()) return -1;
  long long sum = 0;
  for (const std::string& t : tasks) sum += of(t);
  return sum;
}

}  // namespace

long long CpuNs(pid_t pid) {
  return SumOverTasks(pid, [](const std::string& t) {
    // The first of schedstat's fields: time on the CPU.
    std::istringstream in(ReadFile(t + "/schedstat"));
    long long run = 0;
    return in >> run ? run : 0;
  });
}

long long ContextSwitches(pid_t pid) {
  return SumOverTasks(pid, [](const std::string& t) {
    long long n = 0;
    std::istringstream status(ReadFile(t + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        n += std::stoll(line.substr(line.find(':') + 1));
      }
    }
    return n;
  });
}

long RssKb(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace support
