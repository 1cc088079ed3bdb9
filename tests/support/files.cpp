/*
 * File helpers and scope guards that change something about the process or the disk and put it
 * back when they go. ScratchDir builds on the free functions: its paths come from operator/, its
 * contents go through WriteFile and ReadFile, and its destructor hands the tree to RemoveAll. The
 * constructors and ScratchDir::Write throw on failure, while WriteFile reports it by its result.
 */
#include "tests/support/files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace support {

std::string ReadFile(const std::string& path) {
  // A failed open leaves a stream whose iterator equals the end iterator at once, hence the empty
  // result.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a late write error into the result; the destructor's own flush would lose
  // it.
  return static_cast<bool>(out.flush());
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return WriteFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final '\n' adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows = Lines(text);
  // For a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
  // is erased.
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

void RemoveAll(const std::string& path) {
  std::error_code ec;
  // Changing permissions follows a link and would alter its target, so links are left alone;
  // remove_all deletes the link itself.
  if (!fs::is_symlink(path, ec)) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      // The iterator enters a directory only on the next increment, by which time this has made it
      // readable and searchable.
      if (!it->is_symlink()) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
  }
  fs::remove_all(path, ec);
}

ScratchDir::ScratchDir(std::string_view prefix, std::string_view parent) {
  const fs::path dir = parent.empty() ? fs::temp_directory_path() : fs::path(parent);
  std::string tmpl = (dir / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so tmpl must be a writable string and holds the real name
  // afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp " + tmpl);
  path_ = fs::canonical(tmpl).string();
}

ScratchDir::~ScratchDir() { RemoveAll(path_); }

std::string ScratchDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void ScratchDir::Write(std::string_view relative, std::string_view bytes) const {
  const std::string path = *this / relative;
  fs::create_directories(fs::path(path).parent_path());
  if (!WriteFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

std::string ScratchDir::Read(std::string_view relative) const { return ReadFile(*this / relative); }

void ScratchDir::MakeDir(std::string_view relative) const {
  fs::create_directories(*this / relative);
}

InDirectory::InDirectory(const std::string& path) {
  char buf[4096];
  // When getcwd fails old_ stays empty, and the destructor then leaves the directory as it is.
  if (::getcwd(buf, sizeof buf) != nullptr) old_ = buf;
  if (::chdir(path.c_str()) != 0) throw std::runtime_error("cannot enter " + path);
}

InDirectory::~InDirectory() {
  if (!old_.empty() && ::chdir(old_.c_str()) != 0) std::perror(old_.c_str());
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  // The signal is ignored before the limit drops and restored after it rises, so its default
  // action cannot end the process in between.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("getrlimit");
  old_soft_ = limit.rlim_cur;
  // Only the soft limit is lowered; the hard one stays, which lets the destructor raise it again
  // without privileges.
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    limit.rlim_cur = old_soft_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::signal(SIGXFSZ, old_handler_);
}

}  // namespace support
