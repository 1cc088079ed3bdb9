// The current directory and the pack's root on POSIX: the root is held open from the program's
// start, so renaming its folder, or putting a link in its place, cannot move it.
#include "platform/system/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "posix/posix.h"

namespace sys {

namespace {

// -1 when there is none (the folder named is gone): then nothing may change.
int g_root_fd = -1;
bool g_root_taken = false;

// The root a parent handed down as an open folder (kPackRootFdVariable), taken out of the
// environment; -1 when there is none.
int InheritedRoot() {
  const char* value = std::getenv(kPackRootFdVariable);
  if (value == nullptr) return -1;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  const bool valid = end != value && *end == '\0' && fd >= 0 && fd <= INT_MAX;
  ::unsetenv(kPackRootFdVariable);
  struct stat st;
  if (!valid || ::fstat(static_cast<int>(fd), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  // Kept from programs started otherwise than through RunProgram, which hands it on itself.
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

// Whether the folder `dir` is the pack's root or below it, as things are now: its way up
// through ".." is walked to the top, looking for the root's own folder.
bool InRoot(int dir) {
  struct stat root, at;
  if (PackRootHandle() < 0 || ::fstat(g_root_fd, &root) != 0 || ::fstat(dir, &at) != 0) {
    return false;
  }
  int fd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  bool found = false;
  while (fd >= 0) {
    if (SameInode(at, root)) {
      found = true;
      break;
    }
    const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = up;
    struct stat parent;
    // The top is its own parent.
    if (fd < 0 || ::fstat(fd, &parent) != 0 || SameInode(parent, at)) break;
    at = parent;
  }
  if (fd >= 0) ::close(fd);
  return found;
}

}  // namespace

int PackRootHandle() {
  if (!g_root_taken) TakePackRoot();
  return g_root_fd;
}

int OpenFolderInRoot(const std::string& path, std::string& leaf, int& err) {
  const std::size_t slash = path.rfind('/');
  leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string dir =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    err = EACCES;
    return -1;
  }
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  if (!InRoot(fd)) {
    ::close(fd);
    err = EACCES;
    return -1;
  }
  return fd;
}

void TakePackRoot() {
  if (g_root_fd >= 0) ::close(g_root_fd);
  g_root_taken = true;
  g_root_fd = InheritedRoot();
  if (g_root_fd >= 0) return;
  const char* named = std::getenv(kPackRootVariable);
  g_root_fd = ::open(named != nullptr && *named != '\0' ? named : ".",
                     O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int FixPackRoot() {
  // The folder itself first, then its name for the environment.
  if (g_root_fd >= 0) ::close(g_root_fd);
  g_root_taken = true;
  g_root_fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  char real[PATH_MAX];
  if (g_root_fd < 0 || ::realpath(".", real) == nullptr) return errno;
  ::unsetenv(kPackRootFdVariable);
  return ::setenv(kPackRootVariable, real, 1) == 0 ? 0 : errno;
}

int EnterFolder(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

int CurrentFolder(std::string& path) {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return errno;
  path = buf;
  return 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && SameInode(sa, sb);
}

std::vector<std::string> ProgramFolders() {
  // Not the installation's bin folder: installed in /usr that is /usr/bin, and a pack's DOS
  // program named after any system program would run it. vorn, the one user program a pack
  // runs, is linked into the helpers' folder.
  return posix::ProgramFolders(posix::Part::kHelpers);
}

}  // namespace sys
