// DOS files on the system layer's files: opened by their DOS names, read and written, and read
// and written as text lines the way DOS's runtime did. Host-neutral: every build shares it, and
// so does the fake platform of the menu tests (FileOpen itself is each platform's own: the real
// one is OpenDosFile, the fake logs the open first).
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system/files.h"

namespace {

void (*g_read_check)() = nullptr;

// The last file operation that failed: its code and its file's DOS name. It stays through the
// operations that succeed after it, as a scratch file's close does before the write's error
// ends the program.
int g_failed_code = 0;
std::string g_failed_name;

// Keeps a failure of the operation on `name` for a runtime error that may follow.
int Noted(int rc, std::string_view name) {
  if (rc != 0) {
    g_failed_code = rc;
    g_failed_name.assign(name);
  }
  return rc;
}

void ReadCheck() {
  if (g_read_check != nullptr) g_read_check();
}

// Writes all of it; 0, 101 for a write that stops short, or the DOS error of the failure.
int WriteAll(DosFile& f, const void* p, std::size_t n) {
  return DosErrorFromErrno(sys::WriteFile(f.fd, p, n));
}

int FlushText(DosFile& f) {
  if (f.out_len == 0) return 0;
  std::size_t n = f.out_len;
  f.out_len = 0;
  return WriteAll(f, f.buf, n);
}

// Refills the lookahead when it is used up; false at the end of the file (or on an error,
// reported through `err`).
bool FillText(DosFile& f, int& err) {
  if (f.buf_pos < f.buf_len) return true;
  f.buf_pos = f.buf_len = 0;
  std::size_t got = 0;
  const int rc = sys::ReadFile(f.fd, f.buf, sizeof f.buf, got);
  ReadCheck();
  if (rc != 0) {
    err = DosErrorFromErrno(rc);
    return false;
  }
  f.buf_len = got;
  return got > 0;
}

// The operations' work; the public ones below keep how it went.

int Open(DosFile& f, std::string_view dos_name, FileMode mode) {
  f.fd = -1;
  f.buf_pos = f.buf_len = f.out_len = 0;
  f.at_eof = false;
  std::string path;
  int rc = ResolveDosName(dos_name, path);
  if (rc == kErrPathNotFound || (rc != 0 && mode != FileMode::kCreate)) return rc;
  if (path.empty() || path == "/") return kErrAccessDenied;
  int fd = -1;
  const int err = mode == FileMode::kRead
                      ? sys::OpenForReading(path, fd)
                      : sys::OpenForWriting(path, mode == FileMode::kCreate, fd);
  if (err != 0) return DosErrorFromErrno(err);
  f.fd = fd;
  return 0;
}

int Read(DosFile& f, void* dest, std::size_t count, std::size_t& got) {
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
    std::size_t piece = 0;
    const int rc = sys::ReadFile(f.fd, out + got, count - got, piece);
    ReadCheck();
    if (rc != 0) return DosErrorFromErrno(rc);
    if (piece == 0) break;
    got += piece;
  }
  return 0;
}

int Write(DosFile& f, const void* src, std::size_t count) {
  if (f.fd < 0) return kErrNotOpen;
  if (int rc = FlushText(f)) return rc;
  return WriteAll(f, src, count);
}

int Close(DosFile& f) {
  if (f.fd < 0) return kErrNotOpen;
  int rc = FlushText(f);
  if (const int err = sys::CloseFile(f.fd); err != 0 && rc == 0) rc = DosErrorFromErrno(err);
  f.fd = -1;
  f.buf_pos = f.buf_len = f.out_len = 0;
  f.at_eof = false;
  return rc;
}

int ReadLine(DosFile& f, ShortString<255>& line) {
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

int WriteLine(DosFile& f, std::string_view line) {
  if (f.fd < 0) return kErrNotOpen;
  // A file being written has no lookahead worth keeping.
  f.buf_pos = f.buf_len = 0;
  auto put = [&f](const char* p, std::size_t n) -> int {
    if (f.out_len + n > sizeof f.buf) {
      if (int rc = FlushText(f)) return rc;
      if (n > sizeof f.buf) return WriteAll(f, p, n);
    }
    if (n == 0) return 0;  // an empty line's view may hold no pointer at all
    std::memcpy(f.buf + f.out_len, p, n);
    f.out_len += n;
    return 0;
  };
  if (int rc = put(line.data(), line.size())) return rc;
  return put("\r\n", 2);
}

}  // namespace

void SetFileReadCheck(void (*check)()) { g_read_check = check; }

std::string_view FailedFileName(int code) {
  return code != 0 && code == g_failed_code ? std::string_view(g_failed_name) : std::string_view();
}

int OpenDosFile(DosFile& f, std::string_view dos_name, FileMode mode) {
  f.name.assign(dos_name);
  return Noted(Open(f, dos_name, mode), dos_name);
}

int FileRead(DosFile& f, void* dest, std::size_t count, std::size_t& got) {
  return Noted(Read(f, dest, count, got), f.name);
}

int FileWrite(DosFile& f, const void* src, std::size_t count) {
  return Noted(Write(f, src, count), f.name);
}

int FileClose(DosFile& f) { return Noted(Close(f), f.name); }

int TextReadLine(DosFile& f, ShortString<255>& line) { return Noted(ReadLine(f, line), f.name); }

bool TextEof(DosFile& f) {
  if (f.fd < 0 || f.at_eof) return true;
  int err = 0;
  if (!FillText(f, err)) return true;
  return f.buf[f.buf_pos] == 26;
}

int TextWriteLine(DosFile& f, std::string_view line) { return Noted(WriteLine(f, line), f.name); }
