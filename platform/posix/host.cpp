// The programs' host helpers, on posix/.
#include "platform/host.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "posix/posix.h"

namespace host {

void PrintVersion(const char* name) { posix::PrintVersion(name); }

int OpenRegularFile(const std::string& path, bool folders, std::string& error) {
  return posix::OpenRegularFile(path, folders, error);
}

long ReadFile(int fd, void* data, std::size_t n) {
  ssize_t got;
  do got = ::read(fd, data, n);
  while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

void CloseFile(int fd) { ::close(fd); }

bool Missing(const std::string& path) { return ::access(path.c_str(), F_OK) != 0 && errno == ENOENT; }

bool EnterFolder(const std::string& dir, std::string& error) {
  if (::chdir(dir.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  char here[4096];
  if (::getcwd(here, sizeof here) != nullptr) ::setenv("PWD", here, 1);
  return true;
}

long ProcessId() { return static_cast<long>(::getpid()); }

void LeaveSignalsToMainThread() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
}

int WriteAll(int fd, const void* data, std::size_t n) { return posix::WriteAll(fd, data, n); }

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
  return posix::WriteFileAtomically(path, content, error);
}

std::string AbsoluteVariable(const char* name) { return posix::AbsoluteVariable(name); }

std::string InstalledDataFolder() { return posix::InstalledFolder(posix::Part::kData); }

std::string OwnFolder() { return posix::OwnDirectory(); }

void WithQuietStderr(const std::function<void()>& work) {
  posix::QuietStderr quiet;
  work();
}

}  // namespace host
