// DOS names, DOS error numbers and DOS files on top of POSIX. No console I/O here: the fake
// platform of the menu tests links this file as it is (FileOpen itself is each platform's own:
// the real one is OpenDosFile, the fake logs the open first).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/text.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "posix/posix.h"

namespace {

using machine::EqualNoCase;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of `dir` (a host path with a trailing slash, or empty for the current one) equal
// to `name` without regard to case: the exact spelling first, then the others sorted.
std::vector<std::string> EntriesNamed(const std::string& dir, std::string_view name) {
  std::vector<std::string> exact, others;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  while (dirent* e = ::readdir(d)) {
    if (name == e->d_name) {
      exact.emplace_back(e->d_name);
    } else if (EqualNoCase(e->d_name, name)) {
      others.emplace_back(e->d_name);
    }
  }
  ::closedir(d);
  std::sort(others.begin(), others.end());
  exact.insert(exact.end(), others.begin(), others.end());
  return exact;
}

// The entry of `dir` that `name` means: the exact name when it exists, else the first of the
// entries equal to it without regard to case in sorted order. Empty when there is none.
std::string MatchEntry(const std::string& dir, std::string_view name) {
  if (Exists(dir + std::string(name))) return std::string(name);
  std::vector<std::string> found = EntriesNamed(dir, name);
  return found.empty() ? std::string() : found.front();
}

// The host directory of a host path, with a trailing slash ("" for the current one).
std::string DirectoryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
}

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

// The parts of a DOS name between its separators; true when it begins with one (absolute).
bool SplitDosName(std::string_view dos_name, std::vector<std::string_view>& parts) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= dos_name.size(); ++i) {
    if (i == dos_name.size() || dos_name[i] == '\\' || dos_name[i] == '/') {
      if (i > start) parts.push_back(dos_name.substr(start, i - start));
      start = i + 1;
    }
  }
  return !dos_name.empty() && (dos_name[0] == '/' || dos_name[0] == '\\');
}

// Walks `parts` from `dir` (a host path with a trailing slash, empty for the current one),
// matching each without regard to case. With `logical`, "." stays and ".." leaves the last
// folder of the way walked, as DOS (which has no links) does; otherwise both are entries of
// the folder reached, as the host has them.
int ResolveParts(std::string dir, const std::vector<std::string_view>& parts, bool logical,
                 std::string& host_path) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    std::string_view part = parts[k];
    std::string entry;
    if (logical && (part == "." || part == "..")) {
      if (part == ".." && dir.size() > 1) dir.erase(dir.rfind('/', dir.size() - 2) + 1);
      if (last) host_path = dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
      continue;
    }
    if (part == "." || part == "..") {
      entry = std::string(part);
    } else {
      entry = MatchEntry(dir, part);
    }
    if (entry.empty()) {
      host_path = dir + std::string(part);
      return last ? kErrFileNotFound : kErrPathNotFound;
    }
    std::string path = dir + entry;
    if (last) {
      host_path = path;
      return 0;
    }
    if (!IsDirectory(path)) {
      host_path = path;
      return kErrPathNotFound;
    }
    dir = path + "/";
  }
  return 0;
}

// ---- The pack's root -----------------------------------------------------------------------

// The pack's root, held open from the program's start: renaming the folder, or putting a link
// in its place, while the program runs cannot move it. -1 when there is none (the folder named
// is gone): then nothing may change.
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
  // Kept from programs started otherwise than through ExecProgram, which hands it on itself.
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

int RootHandle() {
  if (!g_root_taken) TakePackRoot();
  return g_root_fd;
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder `dir` is the pack's root or below it, as things are now: its way up
// through ".." is walked to the top, looking for the root's own folder.
bool InRoot(int dir) {
  struct stat root, at;
  if (RootHandle() < 0 || ::fstat(g_root_fd, &root) != 0 || ::fstat(dir, &at) != 0) return false;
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

// The folder of host path `host` as a handle (O_PATH) when it is within the pack's root, and
// the file's name in it; -1 with `err` (5 for a folder outside) otherwise. Changes are made
// through the handle, so the folder checked is the folder changed.
int OpenFolderInRoot(const std::string& host, std::string& leaf, int& err) {
  const std::size_t slash = host.rfind('/');
  leaf = slash == std::string::npos ? host : host.substr(slash + 1);
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    err = kErrAccessDenied;
    return -1;
  }
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    err = DosErrorFromErrno(errno);
    return -1;
  }
  if (!InRoot(fd)) {
    ::close(fd);
    err = kErrAccessDenied;
    return -1;
  }
  return fd;
}

// DOS's read-only attribute is the file's write bits: a file nobody may write (chmod a-w) is
// read-only for every user, root too, whom the system itself would let through.
bool ReadOnly(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// ---- The current directory ---------------------------------------------------------------

// The current directory as it was reached, links kept (as a shell keeps PWD); empty until
// known.
std::string g_logical_dir;

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// An absolute path without ".", ".." or empty components and without a trailing slash.
bool IsPlainAbsolute(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  for (std::size_t at = 0; at != std::string_view::npos;) {
    const std::size_t next = path.find('/', at + 1);
    const std::string_view part = path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    if (part.empty() || part == "." || part == "..") return false;
    at = next;
  }
  return true;
}

}  // namespace

int ResolveDosName(std::string_view dos_name, std::string& host_path) {
  std::vector<std::string_view> parts;
  const bool absolute = SplitDosName(dos_name, parts);
  if (parts.empty()) {
    host_path = absolute ? "/" : "";
    return absolute ? 0 : kErrFileNotFound;
  }
  return ResolveParts(absolute ? "/" : "", parts, false, host_path);
}

// errno -> DOS error number. The DOS numbers are the ones a DOS program could have met:
//   ENOENT                      2  file not found
//   ENOTDIR, ENAMETOOLONG, ELOOP 3  path not found
//   EMFILE, ENFILE              4  too many open files
//   EACCES, EPERM, EISDIR,
//   ETXTBSY, EEXIST             5  access denied
//   EBADF                     103  file not open
//   ENOSPC, EDQUOT, EFBIG     101  disk write incomplete (disk full)
//   EROFS                     150  critical error 0: write-protected disk
//   EIO, ENXIO, ENODEV, EPIPE 152  critical error 2: drive not ready (the device went away)
// Anything else keeps its errno number.
int DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return kErrAccessDenied;
    case EBADF: return kErrNotOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrDiskFull;
    case EROFS: return kErrWriteProtected;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE: return kErrNotReady;
    default: return err;
  }
}

std::string RunErrorText(int code, std::uint32_t place) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code & 0xFFFF,
                static_cast<unsigned>(place >> 16), static_cast<unsigned>(place & 0xFFFF));
  return text;
}

// ---- Directories and names -------------------------------------------------------------

int EnterDirectory(const std::string& host) {
  if (!IsPlainAbsolute(host) || !IsDirectory(host)) return kErrPathNotFound;
  if (::chdir(host.c_str()) != 0) return DosErrorFromErrno(errno);
  g_logical_dir = host;
  return 0;
}

int GetCurrentDir(std::string& dir) {
  if (g_logical_dir.empty()) {
    // The way the caller came here, as a shell or ExecProgram hands it over.
    const char* pwd = std::getenv("PWD");
    if (pwd != nullptr && IsPlainAbsolute(pwd)) g_logical_dir = pwd;
  }
  // Kept only while it still is the current directory: a plain chdir makes it the physical one.
  if (!g_logical_dir.empty() && SameFile(g_logical_dir.c_str(), ".")) {
    dir = g_logical_dir;
    return 0;
  }
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return DosErrorFromErrno(errno);
  g_logical_dir = dir = buf;
  return 0;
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

int PackRootHandle() { return RootHandle(); }

int FixPackRoot() {
  // The folder itself first, then its name for the environment.
  if (g_root_fd >= 0) ::close(g_root_fd);
  g_root_taken = true;
  g_root_fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  char real[PATH_MAX];
  if (g_root_fd < 0 || ::realpath(".", real) == nullptr) return DosErrorFromErrno(errno);
  ::unsetenv(kPackRootFdVariable);
  return ::setenv(kPackRootVariable, real, 1) == 0 ? 0 : DosErrorFromErrno(errno);
}

std::vector<std::string> FindEntries(std::string_view dos_dir, std::string_view name) {
  std::string dir;
  if (ResolveDosName(dos_dir, dir) != 0 || !IsDirectory(dir)) return {};
  return EntriesNamed(dir + "/", name);
}

int GetFileInfo(std::string_view dos_name, FileInfo& info) {
  info = FileInfo{};
  std::string host;
  if (int rc = ResolveDosName(dos_name, host)) return rc;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  info.directory = S_ISDIR(st.st_mode);
  info.regular = S_ISREG(st.st_mode);
  info.executable = info.regular && ::access(host.c_str(), X_OK) == 0;
  return 0;
}

int FileDelete(std::string_view dos_name) {
  std::string host, leaf;
  if (int rc = ResolveDosName(dos_name, host)) return rc;
  int err = 0;
  const int dir = OpenFolderInRoot(host, leaf, err);
  if (dir < 0) return err;
  struct stat st, own;
  // A directory, or a link to one, is no file to delete; nor is a read-only file, as in DOS (a
  // link itself is never read-only: deleting it leaves what it names alone).
  if ((::fstatat(dir, leaf.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) ||
      (::fstatat(dir, leaf.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && ReadOnly(own))) {
    err = kErrAccessDenied;
  } else if (::unlinkat(dir, leaf.c_str(), 0) != 0) {
    err = DosErrorFromErrno(errno);
  }
  ::close(dir);
  return err;
}

int FileRename(std::string_view dos_name, std::string_view new_name) {
  // The new name is a name in the old file's directory, never a path.
  if (new_name.empty() || new_name == "." || new_name == ".." ||
      new_name.find_first_of("\\/:") != std::string_view::npos) {
    return kErrAccessDenied;
  }
  std::string from, leaf;
  if (int rc = ResolveDosName(dos_name, from)) return rc;
  int err = 0;
  const int dir = OpenFolderInRoot(from, leaf, err);
  if (dir < 0) return err;
  // Names match without regard to case, so "b.txt" already taken by "B.TXT" is taken.
  if (!EntriesNamed(DirectoryOf(from), new_name).empty()) {
    err = kErrFileExists;
  } else {
    err = RenameNoReplace(dir, leaf, std::string(new_name));
    err = err == EEXIST ? kErrFileExists : DosErrorFromErrno(err);
  }
  ::close(dir);
  return err;
}

int ChangeDir(std::string_view dos_name) {
  std::vector<std::string_view> parts;
  const bool absolute = SplitDosName(dos_name, parts);
  std::string start = "/";
  if (!absolute) {
    if (parts.empty() || GetCurrentDir(start) != 0) return kErrPathNotFound;
    if (start != "/") start += '/';
  }
  std::string host = "/";
  if (ResolveParts(start, parts, true, host) != 0 || EnterDirectory(host) != 0) {
    return kErrPathNotFound;
  }
  return 0;
}

std::vector<std::string> ProgramDirectories() {
  // Not the installation's bin folder: installed in /usr that is /usr/bin, and a pack's DOS
  // program named after any system program would run it. vorn, the one user program a pack
  // runs, is linked into the helpers' folder.
  return posix::ProgramFolders(posix::Part::kHelpers);
}

// ---- Files -----------------------------------------------------------------------------

namespace {

void (*g_read_check)() = nullptr;

// Writes all of it; 0, 101 for a write that stops short, or the DOS error of the failure.
int WriteAll(int fd, const unsigned char* p, std::size_t n) {
  return DosErrorFromErrno(posix::WriteAll(fd, p, n));
}

int FlushText(DosFile& f) {
  if (f.out_len == 0) return 0;
  std::size_t n = f.out_len;
  f.out_len = 0;
  return WriteAll(f.fd, f.buf, n);
}

// Refills the lookahead when it is used up; false at the end of the file (or on an error,
// reported through `err`).
bool FillText(DosFile& f, int& err) {
  if (f.buf_pos < f.buf_len) return true;
  f.buf_pos = f.buf_len = 0;
  for (;;) {
    ssize_t r = ::read(f.fd, f.buf, sizeof f.buf);
    if (g_read_check != nullptr) g_read_check();
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = DosErrorFromErrno(errno);
      return false;
    }
    f.buf_len = static_cast<std::size_t>(r);
    return r > 0;
  }
}

// A file to be written must have no other name: DOS has no hard links, and the other name may
// be outside the pack.
bool Writable(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink <= 1; }

// Opens `name` (relative to the folder handle `dir`) with `flags` and keeps it only when it is
// a regular file (one to be written also only with no other name), and when `expected` is
// given, the very file it describes: a FIFO or a device is refused with 5 without waiting on
// it. -1 with `err` otherwise.
int OpenRegular(int dir, const char* name, int flags, const struct stat* expected, int& err) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // O_NOFOLLOW met a link in the file's place.
    err = errno == ELOOP && (flags & O_NOFOLLOW) ? kErrAccessDenied : DosErrorFromErrno(errno);
    return -1;
  }
  struct stat st;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (writing && !Writable(st)) ||
      (expected != nullptr && !SameInode(st, *expected))) {
    ::close(fd);
    err = kErrAccessDenied;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Reading follows links (a linked folder of pictures still shows) but takes regular files
// only; what is there is looked at first, as opening some devices acts on them, and what is
// opened must be the file looked at.
int OpenForReading(const std::string& path, int& err) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    err = DosErrorFromErrno(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    err = kErrAccessDenied;
    return -1;
  }
  return OpenRegular(AT_FDCWD, path.c_str(), O_RDONLY, &st, err);
}

// Writing happens only in a folder within the pack's root, to a regular file that is there
// itself (never through a link, symbolic or hard) and is not read-only, and a created file is
// truncated only once it is known to be one.
int OpenForWriting(const std::string& path, bool create, int& err) {
  std::string leaf;
  const int dir = OpenFolderInRoot(path, leaf, err);
  if (dir < 0) return -1;
  int fd = -1;
  struct stat st;
  const bool there = ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int stat_errno = errno;
  if (there && (!Writable(st) || ReadOnly(st))) {
    err = kErrAccessDenied;
  } else if (!there && (stat_errno != ENOENT || !create)) {
    err = DosErrorFromErrno(stat_errno);
  } else {
    fd = OpenRegular(dir, leaf.c_str(), O_RDWR | O_NOFOLLOW | (create ? O_CREAT : 0),
                     there ? &st : nullptr, err);
    if (fd >= 0 && create && ::ftruncate(fd, 0) != 0) {
      err = DosErrorFromErrno(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::close(dir);
  return fd;
}

}  // namespace

void SetFileReadCheck(void (*check)()) { g_read_check = check; }

int OpenDosFile(DosFile& f, std::string_view dos_name, FileMode mode) {
  f.fd = -1;
  f.buf_pos = f.buf_len = f.out_len = 0;
  f.at_eof = false;
  std::string path;
  int rc = ResolveDosName(dos_name, path);
  if (rc == kErrPathNotFound || (rc != 0 && mode != FileMode::kCreate)) return rc;
  if (path.empty() || path == "/") return kErrAccessDenied;
  const int fd = mode == FileMode::kRead ? OpenForReading(path, rc)
                                         : OpenForWriting(path, mode == FileMode::kCreate, rc);
  if (fd < 0) return rc;
  f.fd = fd;
  return 0;
}

int FileRead(DosFile& f, void* dest, std::size_t count, std::size_t& got) {
  got = 0;
  if (f.fd < 0) return kErrNotOpen;
  if (int rc = FlushText(f)) return rc;
  auto* out = static_cast<unsigned char*>(dest);
  // Bytes a text read has already taken from the file come first.
  std::size_t have = std::min(count, f.buf_len - f.buf_pos);
  std::memcpy(out, f.buf + f.buf_pos, have);
  f.buf_pos += have;
  got = have;
  while (got < count) {
    ssize_t r = ::read(f.fd, out + got, count - got);
    if (g_read_check != nullptr) g_read_check();
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return DosErrorFromErrno(errno);
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

int FileWrite(DosFile& f, const void* src, std::size_t count) {
  if (f.fd < 0) return kErrNotOpen;
  if (int rc = FlushText(f)) return rc;
  return WriteAll(f.fd, static_cast<const unsigned char*>(src), count);
}

int FileClose(DosFile& f) {
  if (f.fd < 0) return kErrNotOpen;
  int rc = FlushText(f);
  if (::close(f.fd) != 0 && rc == 0 && errno != EINTR) rc = DosErrorFromErrno(errno);
  f.fd = -1;
  f.buf_pos = f.buf_len = f.out_len = 0;
  f.at_eof = false;
  return rc;
}

int TextReadLine(DosFile& f, ShortString<255>& line) {
  line = std::string_view();
  if (f.fd < 0) return kErrNotOpen;
  if (int rc = FlushText(f)) return rc;
  if (f.at_eof) return 0;
  char text[255];
  std::size_t len = 0, seen = 0;
  int err = 0;
  for (;;) {
    if (!FillText(f, err)) {
      f.at_eof = err == 0;
      break;
    }
    unsigned char c = f.buf[f.buf_pos];
    if (c == 26) {
      // Ctrl-Z stays unread: the file ends here for every later read too.
      f.at_eof = true;
      break;
    }
    // A line that never ends (a huge file without a CR) ends at the limit: the byte after it
    // begins the next line, so no file keeps a read going for ever.
    if (c != 13 && seen == kTextLineMaxBytes) break;
    ++f.buf_pos;
    if (c == 13) {
      if (FillText(f, err) && f.buf[f.buf_pos] == 10) ++f.buf_pos;
      break;
    }
    if (len < sizeof text) text[len++] = static_cast<char>(c);
    ++seen;
  }
  line = std::string_view(text, len);
  return err;
}

bool TextEof(DosFile& f) {
  if (f.fd < 0 || f.at_eof) return true;
  int err = 0;
  if (!FillText(f, err)) return true;
  return f.buf[f.buf_pos] == 26;
}

int TextWriteLine(DosFile& f, std::string_view line) {
  if (f.fd < 0) return kErrNotOpen;
  // A file being written has no lookahead worth keeping.
  f.buf_pos = f.buf_len = 0;
  auto put = [&f](const char* p, std::size_t n) -> int {
    if (f.out_len + n > sizeof f.buf) {
      if (int rc = FlushText(f)) return rc;
      if (n > sizeof f.buf) return WriteAll(f.fd, reinterpret_cast<const unsigned char*>(p), n);
    }
    if (n == 0) return 0;  // an empty line's view may hold no pointer at all
    std::memcpy(f.buf + f.out_len, p, n);
    f.out_len += n;
    return 0;
  };
  if (int rc = put(line.data(), line.size())) return rc;
  return put("\r\n", 2);
}
