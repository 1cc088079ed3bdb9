// Files and scratch directories for the tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// Replaces the file with `bytes`; false when it cannot be written.
bool WriteFile(const std::string& path, std::string_view bytes);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Whether anything is at `path` (a dangling link counts).
bool Exists(const std::string& path);

// The lines of `text`, without their '\n'.
std::vector<std::string> Lines(const std::string& text);
// A text dump's rows without their trailing blanks.
std::vector<std::string> Rows(const std::string& text);

// A fresh directory under the temporary directory (or `parent`), removed with all in it at the
// end, even what a test made read-only. The path is canonical.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix = "test", std::string_view parent = {});
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const;

  // A file (relative, with '/'), its directories made as needed.
  void Write(std::string_view relative, std::string_view bytes) const;
  std::string Read(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

// Makes `path` the current directory while it lives.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string old_;
};

// Removes `path` and all below it, giving write access back first where a test took it.
void RemoveAll(const std::string& path);

// While it lives, no file this process writes may grow past `bytes` (RLIMIT_FSIZE): a write
// beyond fails with EFBIG, as on a full disk, and SIGXFSZ is ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t old_soft_ = 0;
  void (*old_handler_)(int) = nullptr;
};

}  // namespace support
