// Programs run as child processes: argv, directory and environment in; exit code and what it
// wrote out. Run waits for the end; Process lets a test watch, feed and signal it meanwhile.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

class Pty;

struct Command {
  std::vector<std::string> argv{};   // argv[0] is the program's path
  std::string cwd{};                 // empty: the test's own
  std::vector<std::string> env{};    // NAME=value, over the test's environment
  std::vector<std::string> unset{};  // names taken out of it
  bool clean_env = false;            // `env` is then the whole environment
  // What waits on standard input, on a pipe that stays open, so the child never sees an end.
  // None: /dev/null.
  std::optional<std::string> input{};
  bool quiet = false;                // standard output and error to /dev/null, not captured
  std::string err_file{};            // standard error to this file instead
  int hand_back_fd = -1;             // a pipe at this descriptor, read into handed_back
  int uid = -1;                      // run as this user and group
  bool own_group = false;            // a process group of its own, killed as one
  Pty* terminal = nullptr;           // standard input and output on this pty, which it owns
};

struct Result {
  int exit_code = -1;       // 128 + signal when a signal ended it; -1 when it was killed at the
                            // deadline or could not be started
  bool timed_out = false;
  std::string out, err;     // what it wrote (err: unless err_file)
  std::string unread;       // input still waiting when it ended
  std::string handed_back;  // what arrived on the hand-back pipe
  long max_rss_kb = 0;      // its peak resident memory
};

class Process {
 public:
  explicit Process(const Command& command);
  ~Process();  // kills it (its group too) and reaps it when it is still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  const Result& result() const { return result_; }

  void Type(std::string_view bytes);  // more input
  void CloseInput();
  void Signal(int sig);

  // Collects output until `text` is in standard output, or `timeout_ms` passes; whether it is.
  bool ReadUntil(std::string_view text, int timeout_ms);
  // Collects output until the end, killing it after `timeout_ms` (< 0: no limit).
  const Result& Wait(int timeout_ms);
  bool Ended();  // whether it has ended (and then it is reaped); never blocks

 private:
  void Pump(int timeout_ms, bool watch_end);
  void Reap(bool block);
  void Drain();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_ = -1, in_read_ = -1, out_ = -1, err_ = -1, back_ = -1;
  bool own_group_ = false;
  bool reaped_ = false;
  Result result_;
};

// Runs `command` to its end; killed after `timeout_ms`.
Result Run(const Command& command, int timeout_ms = 20000);

// The test's environment less `unset`, then `set` (NAME=value) over it.
std::vector<std::string> Environment(const std::vector<std::string>& set,
                                     const std::vector<std::string>& unset = {});

}  // namespace support
