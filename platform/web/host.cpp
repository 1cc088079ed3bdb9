// The programs' host helpers in the browser (platform/host.h): the command line as the page
// gives it, files of the page's file system named on it, the process as the page runs it. The
// page is always the PC (VGATERM=1): standard output and standard error go to its console, as
// on vgaterm's pty.
#include "platform/host.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/files.h"
#include "platform/system/folders.h"
#include "platform/web/internal.h"

EM_JS(int, web_process_id, (), { return Module.proc.id; });
EM_JS(void, web_quiet_stderr, (int quiet), { Module.proc.quietStderr = quiet != 0; });

namespace host {

void PrintVersion(const char* name) { std::printf("%s (galvero) %s\n", name, GALVERO_VERSION); }

int OpenRegularFile(const std::string& path, bool folders, std::string& error) {
  sys::Kind kind;
  if (int err = sys::Inspect(path, kind)) {
    error = std::strerror(err);
    return -1;
  }
  if (kind.folder && !folders) {
    error = std::strerror(EISDIR);
    return -1;
  }
  if (!kind.folder && !kind.regular) {
    error = "not a regular file";
    return -1;
  }
  int fd = -1;
  const int err = kind.folder ? sys::web::OpenFolder(sys::web::Absolute(path), fd)
                              : sys::OpenForReading(path, fd);
  if (err != 0) {
    error = std::strerror(err);
    return -1;
  }
  return fd;
}

long ReadFile(int fd, void* data, std::size_t n) {
  std::size_t got = 0;
  if (int err = sys::ReadFile(fd, data, n, got)) {
    errno = err;
    return -1;
  }
  return static_cast<long>(got);
}

void CloseFile(int fd) { sys::CloseFile(fd); }

bool Missing(const std::string& path) { return !sys::Exists(path); }

int WriteAll(int fd, const void* data, std::size_t n) {
  if (fd == 1 || fd == 2) {
    return std::fwrite(data, 1, n, fd == 1 ? stdout : stderr) == n ? 0 : EIO;
  }
  return sys::WriteFile(fd, data, n);
}

// The page replaces no file: its programs never need to.
bool WriteFileAtomically(const std::string& path, const std::string&, std::string& error) {
  error = path + ": " + std::strerror(EACCES);
  return false;
}

std::string AbsoluteVariable(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? std::string(v) : std::string();
}

bool EnterFolder(const std::string& dir, std::string& error) {
  if (int err = sys::EnterFolder(dir)) {
    error = std::strerror(err);
    return false;
  }
  std::string here;
  if (sys::CurrentFolder(here) == 0) ::setenv("PWD", here.c_str(), 1);
  return true;
}

long ProcessId() { return web_process_id(); }

void LeaveSignalsToMainThread() {}

// The page installs nothing: its data is the pack.
std::string InstalledDataFolder() { return {}; }

std::string OwnFolder() { return sys::ProgramFolders().front(); }

void WithQuietStderr(const std::function<void()>& work) {
  web_quiet_stderr(1);
  work();
  web_quiet_stderr(0);
}

}  // namespace host
