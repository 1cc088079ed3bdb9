// DOS names, DOS error numbers and DOS files on top of POSIX. No console I/O here: the fake
// platform of the menu tests links this file as it is (FileOpen itself is each platform's own:
// the real one is OpenDosFile, the fake logs the open first).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "posix/posix.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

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

// Renames without ever replacing: where a plain rename(2) would silently destroy a file of
// the new name, DOS refuses. 0 or the errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: link refuses an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return err;
  }
  return 0;
}

}  // namespace

int ResolveDosName(std::string_view dos_name, std::string& host_path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= dos_name.size(); ++i) {
    if (i == dos_name.size() || dos_name[i] == '\\' || dos_name[i] == '/') {
      if (i > start) parts.push_back(dos_name.substr(start, i - start));
      start = i + 1;
    }
  }
  const bool absolute = !dos_name.empty() && (dos_name[0] == '/' || dos_name[0] == '\\');
  // `dir` is the directory reached so far, with a trailing slash (empty: the current one).
  std::string dir = absolute ? "/" : "";
  if (parts.empty()) {
    host_path = absolute ? "/" : "";
    return absolute ? 0 : kErrFileNotFound;
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    std::string_view part = parts[k];
    std::string entry;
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
  return kErrPathNotFound;  // not reached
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
  std::string host;
  if (int rc = ResolveDosName(dos_name, host)) return rc;
  if (IsDirectory(host)) return kErrAccessDenied;
  return ::unlink(host.c_str()) == 0 ? 0 : DosErrorFromErrno(errno);
}

int FileRename(std::string_view dos_name, std::string_view new_name) {
  // The new name is a name in the old file's directory, never a path.
  if (new_name.empty() || new_name == "." || new_name == ".." ||
      new_name.find_first_of("\\/:") != std::string_view::npos) {
    return kErrAccessDenied;
  }
  std::string from;
  if (int rc = ResolveDosName(dos_name, from)) return rc;
  const std::string dir = DirectoryOf(from);
  // Names match without regard to case, so "b.txt" already taken by "B.TXT" is taken.
  if (!EntriesNamed(dir, new_name).empty()) return kErrFileExists;
  const int err = RenameNoReplace(from, dir + std::string(new_name));
  return err == EEXIST ? kErrFileExists : DosErrorFromErrno(err);
}

int ChangeDir(std::string_view dos_name) {
  std::string host;
  if (ResolveDosName(dos_name, host) != 0 || !IsDirectory(host) || ::chdir(host.c_str()) != 0) {
    return kErrPathNotFound;
  }
  return 0;
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string ProgramDirectory() { return posix::OwnDirectory(); }

// ---- Files -----------------------------------------------------------------------------

namespace {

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
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = DosErrorFromErrno(errno);
      return false;
    }
    f.buf_len = static_cast<std::size_t>(r);
    return r > 0;
  }
}

}  // namespace

int OpenDosFile(DosFile& f, std::string_view dos_name, FileMode mode) {
  f.fd = -1;
  f.buf_pos = f.buf_len = f.out_len = 0;
  f.at_eof = false;
  std::string path;
  int rc = ResolveDosName(dos_name, path);
  if (rc == kErrPathNotFound || (rc != 0 && mode != FileMode::kCreate)) return rc;
  if (path.empty() || path == "/") return kErrAccessDenied;
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kRead: flags |= O_RDONLY; break;
    case FileMode::kReadWrite: flags |= O_RDWR; break;
    case FileMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorFromErrno(errno);
  // A directory opens read-only on Linux; DOS refuses it.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrAccessDenied;
  }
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
  std::size_t len = 0;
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
    ++f.buf_pos;
    if (c == 13) {
      if (FillText(f, err) && f.buf[f.buf_pos] == 10) ++f.buf_pos;
      break;
    }
    if (len < sizeof text) text[len++] = static_cast<char>(c);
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
