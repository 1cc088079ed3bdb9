// Host files on POSIX. Writes go through a handle on the folder checked to be within the pack's
// root, and every open looks at what is there first: opening a FIFO waits, opening a device
// acts on it.
#include "platform/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/internal.h"
#include "posix/posix.h"

namespace sys {

namespace {

// DOS's read-only attribute is the file's write bits: a file nobody may write (chmod a-w) is
// read-only for every user, root too, whom the system itself would let through.
bool ReadOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// A file to be written must have no other name: DOS has no hard links, and the other name may
// be outside the pack.
bool Writable(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink <= 1; }

// Renames `from` to `to` in the folder `dir` without ever replacing: where a plain rename(2)
// would silently destroy a file of the new name, DOS refuses. 0 or the errno.
int RenameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: link refuses an existing name just the same.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  if (::unlinkat(dir, from.c_str(), 0) != 0) {
    const int err = errno;
    ::unlinkat(dir, to.c_str(), 0);
    return err;
  }
  return 0;
}

// Opens `name` (relative to the folder handle `dir`) with `flags` and keeps it only when it is
// a regular file (one to be written also only with no other name), and when `expected` is
// given, the very file it describes: a FIFO or a device is refused without waiting on it. -1
// with `err` otherwise.
int OpenRegular(int dir, const char* name, int flags, const struct stat* expected, int& err) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // O_NOFOLLOW met a link in the file's place.
    err = errno == ELOOP && (flags & O_NOFOLLOW) ? EACCES : errno;
    return -1;
  }
  struct stat st;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (writing && !Writable(st)) ||
      (expected != nullptr && !SameInode(st, *expected))) {
    ::close(fd);
    err = EACCES;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListFolder(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return true;
}

int Inspect(const std::string& path, Kind& kind) {
  kind = Kind{};
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  kind.folder = S_ISDIR(st.st_mode);
  kind.regular = S_ISREG(st.st_mode);
  kind.executable = kind.regular && ::access(path.c_str(), X_OK) == 0;
  return 0;
}

// Reading follows links (a linked folder of pictures still shows) but takes regular files
// only; what is opened must be the file looked at.
int OpenForReading(const std::string& path, int& file) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  int err = 0;
  file = OpenRegular(AT_FDCWD, path.c_str(), O_RDONLY, &st, err);
  return file < 0 ? err : 0;
}

// Writing happens only in a folder within the pack's root, to a regular file that is there
// itself (never through a link, symbolic or hard) and is not read-only, and a created file is
// truncated only once it is known to be one.
int OpenForWriting(const std::string& path, bool create, int& file) {
  file = -1;
  std::string leaf;
  int err = 0;
  const int dir = OpenFolderInRoot(path, leaf, err);
  if (dir < 0) return err;
  struct stat st;
  const bool there = ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int stat_errno = errno;
  if (there && (!Writable(st) || ReadOnly(st))) {
    err = EACCES;
  } else if (!there && (stat_errno != ENOENT || !create)) {
    err = stat_errno;
  } else {
    file = OpenRegular(dir, leaf.c_str(), O_RDWR | O_NOFOLLOW | (create ? O_CREAT : 0),
                       there ? &st : nullptr, err);
    if (file >= 0 && create && ::ftruncate(file, 0) != 0) {
      err = errno;
      ::close(file);
      file = -1;
    }
  }
  ::close(dir);
  return file < 0 ? err : 0;
}

int ReadFile(int file, void* data, std::size_t n, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t r = ::read(file, data, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    got = static_cast<std::size_t>(r);
    return 0;
  }
}

int WriteFile(int file, const void* data, std::size_t n) { return posix::WriteAll(file, data, n); }

int CloseFile(int file) { return ::close(file) != 0 && errno != EINTR ? errno : 0; }

int ChangeAllowed(const std::string& path) {
  std::string leaf;
  int err = 0;
  const int dir = OpenFolderInRoot(path, leaf, err);
  if (dir < 0) return err;
  ::close(dir);
  return 0;
}

int DeleteFile(const std::string& path) {
  std::string leaf;
  int err = 0;
  const int dir = OpenFolderInRoot(path, leaf, err);
  if (dir < 0) return err;
  struct stat st, own;
  // A folder, or a link to one, is no file to delete; nor is a read-only file, as in DOS (a
  // link itself is never read-only: deleting it leaves what it names alone).
  if ((::fstatat(dir, leaf.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) ||
      (::fstatat(dir, leaf.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && ReadOnly(own))) {
    err = EACCES;
  } else if (::unlinkat(dir, leaf.c_str(), 0) != 0) {
    err = errno;
  }
  ::close(dir);
  return err;
}

int RenameFile(const std::string& path, const std::string& new_name) {
  std::string leaf;
  int err = 0;
  const int dir = OpenFolderInRoot(path, leaf, err);
  if (dir < 0) return err;
  err = RenameNoReplace(dir, leaf, new_name);
  ::close(dir);
  return err;
}

}  // namespace sys
