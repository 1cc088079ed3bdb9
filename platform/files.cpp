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

// The entry of `dir` that `name` means: the exact name when it exists, else the first of the
// entries equal to it without regard to case in sorted order (so the pick never depends on
// the order readdir happens to give). Empty when there is none.
std::string MatchEntry(const std::string& dir, std::string_view name) {
  std::string exact = dir + std::string(name);
  if (Exists(exact)) return std::string(name);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::vector<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (EqualNoCase(e->d_name, name)) found.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (found.empty()) return {};
  return *std::min_element(found.begin(), found.end());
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
