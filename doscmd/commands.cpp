#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "doscmd/doscmd.h"
#include "platform/platform.h"

namespace doscmd {
namespace {

constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kInvalidDirectory = "Invalid directory";
constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kDuplicateOrNotFound = "Duplicate file name or file not found";
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kParameterMissing = "Required parameter missing";
constexpr std::string_view kInvalidParameter = "Invalid parameter";

constexpr char kCtrlZ = 26;

void Say(std::string_view message) { Check(ConsoleWriteLine(message)); }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDirectory(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A DOS program begins with the "MZ" signature (some linkers wrote it as "ZM").
bool IsDosExecutable(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char sig[2] = {};
  ssize_t got = read(fd, sig, sizeof sig);
  close(fd);
  return got == 2 && ((sig[0] == 'M' && sig[1] == 'Z') || (sig[0] == 'Z' && sig[1] == 'M'));
}

std::string DirectoryOf(const std::string& host) {
  std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

std::string Join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// The entries of `dir` whose name is `name` without regard to case: the exact spelling first,
// then the others in sorted order, so the pick never depends on the directory's order.
std::vector<std::string> MatchingEntries(const std::string& dir, const std::string& name) {
  std::vector<std::string> exact, others;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return {};
  while (const dirent* e = readdir(d)) {
    if (name == e->d_name) {
      exact.emplace_back(e->d_name);
    } else if (strcasecmp(name.c_str(), e->d_name) == 0) {
      others.emplace_back(e->d_name);
    }
  }
  closedir(d);
  std::sort(others.begin(), others.end());
  exact.insert(exact.end(), others.begin(), others.end());
  return exact;
}

// ---- Built-ins ---------------------------------------------------------------------------

void ChangeDirectory(const std::vector<std::string>& args) {
  if (args.empty()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) Say(cwd);
    return;
  }
  std::string host;
  if (ResolveDosName(args[0], host) != 0 || !IsDirectory(host) || chdir(host.c_str()) != 0) {
    Say(kInvalidDirectory);
  }
}

void ClearScreen() { Check(ConsoleWrite("\x1b[2J")); }

// Copies the file's bytes to the console as they are, up to a Ctrl-Z or the end.
void TypeFile(const std::vector<std::string>& args) {
  if (args.empty()) return Say(kParameterMissing);
  std::string host;
  if (ResolveDosName(args[0], host) != 0 || !IsRegularFile(host)) return Say(kFileNotFound);
  static DosFile f;
  int err = FileOpen(f, args[0], FileMode::kRead);
  if (err != 0) return Say(err == kErrAccessDenied ? kAccessDenied : kFileNotFound);
  char buf[4096];
  for (;;) {
    std::size_t got = 0;
    const int rc = FileRead(f, buf, sizeof buf, got);
    std::string_view chunk(buf, got);
    std::size_t end = chunk.find(kCtrlZ);
    if (!chunk.empty()) Check(ConsoleWrite(chunk.substr(0, end)));
    if (rc != 0 || got == 0 || end != std::string_view::npos) break;
  }
  FileClose(f);
}

void DeleteFile(const std::vector<std::string>& args) {
  if (args.empty()) return Say(kParameterMissing);
  std::string host;
  if (ResolveDosName(args[0], host) != 0) return Say(kFileNotFound);
  if (IsDirectory(host)) return Say(kAccessDenied);
  if (unlink(host.c_str()) != 0) Say(errno == ENOENT ? kFileNotFound : kAccessDenied);
}

// Renames without ever replacing: DOS refuses when the new name exists, where a plain
// rename(2) would silently destroy that file.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: link refuses an existing name just the same.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) {
    int err = errno;
    unlink(to.c_str());
    return err;
  }
  return 0;
}

void RenameFile(const std::vector<std::string>& args) {
  if (args.size() < 2) return Say(kParameterMissing);
  const std::string& new_name = args[1];
  // The new name is a name in the old file's directory, never a path.
  if (std::any_of(new_name.begin(), new_name.end(), [](char c) { return IsSeparator(c) || c == ':'; }) ||
      new_name == "." || new_name == "..") {
    return Say(kInvalidParameter);
  }
  std::string from;
  if (ResolveDosName(args[0], from) != 0) return Say(kDuplicateOrNotFound);
  const std::string dir = DirectoryOf(from);
  // Names match without regard to case, so "b.txt" already taken by "B.TXT" is a duplicate.
  if (!MatchingEntries(dir, new_name).empty()) return Say(kDuplicateOrNotFound);
  int err = RenameNoReplace(from, Join(dir, new_name));
  if (err == EEXIST || err == ENOENT) {
    Say(kDuplicateOrNotFound);
  } else if (err != 0) {
    Say(kAccessDenied);
  }
}

// ---- Programs ----------------------------------------------------------------------------

// A file doscmd can start: a native executable, or a DOS one it stands in for.
bool Startable(const std::string& host) {
  return IsRegularFile(host) && (IsDosExecutable(host) || access(host.c_str(), X_OK) == 0);
}

// The names a command word may stand for: as typed, and with or without a .com/.exe ending
// (the native programs have none). Any other ending is not a program.
std::vector<std::string> CandidateNames(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, name + ".com", name + ".exe"};
  std::string ext = Lower(name.substr(dot));
  if (ext == ".exe" || ext == ".com") return {name, name.substr(0, dot)};
  return {};
}

// The directory of doscmd's own executable, where the project's native programs live.
std::string OwnDirectory() {
  char self[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return {};
  return DirectoryOf(std::string(self, static_cast<std::size_t>(len)));
}

// Finds the program a command word names: in the current directory, then on PATH, then beside
// doscmd (so the native programs need no PATH of their own); a word with a directory part only
// there.
std::string FindProgram(const std::string& word) {
  std::vector<std::string> dirs;
  std::string name = word;
  std::size_t sep = word.find_last_of("\\/");
  if (sep != std::string::npos) {
    std::string dir_part = word.substr(0, sep == 0 ? 1 : sep);
    std::string host;
    if (ResolveDosName(dir_part, host) != 0) return {};
    dirs.push_back(host);
    name = word.substr(sep + 1);
  } else {
    dirs.push_back(".");
    const std::string path = GetEnv("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t colon = path.find(':', start);
      if (colon == std::string::npos) colon = path.size();
      std::string entry = path.substr(start, colon - start);
      dirs.push_back(entry.empty() ? "." : entry);
      start = colon + 1;
    }
    if (std::string own = OwnDirectory(); !own.empty()) dirs.push_back(own);
  }
  if (name.empty()) return {};
  for (const std::string& dir : dirs) {
    for (const std::string& candidate : CandidateNames(name)) {
      for (const std::string& entry : MatchingEntries(dir, candidate)) {
        std::string host = dir == "." ? entry : Join(dir, entry);
        if (Startable(host)) return host;
      }
    }
  }
  return {};
}

std::string BaseName(const std::string& host) {
  std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// The project's native program that stands in for a DOS one: the same base name in lower case
// without its ending, beside doscmd's own executable.
std::string NativeStandIn(const std::string& dos_program) {
  std::string stem = Lower(BaseName(dos_program));
  std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  const std::string own = OwnDirectory();
  if (stem.empty() || own.empty()) return {};
  std::string native = Join(own, stem);
  if (!IsRegularFile(native) || access(native.c_str(), X_OK) != 0 || IsDosExecutable(native)) {
    return {};
  }
  return native;
}

void RunProgram(const std::string& word, const std::vector<std::string>& args) {
  std::string program = FindProgram(word);
  if (program.empty()) return Say(kBadCommand);
  if (IsDosExecutable(program)) {
    std::string native = NativeStandIn(program);
    if (native.empty()) return Say("Cannot run DOS program " + BaseName(program));
    program = native;
  }
  std::string tail;
  for (const std::string& a : args) {
    if (!tail.empty()) tail += ' ';
    tail += a;
  }
  // A relative name would be looked up again by the platform; hand it the path found here.
  if (program.find('/') == std::string::npos) program = "./" + program;
  int err = ExecProgram(program, tail);
  if (err == kErrFileNotFound || err == kErrPathNotFound) {
    Say(kBadCommand);
  } else if (err == kErrAccessDenied) {
    Say(kAccessDenied);
  } else if (err != 0) {
    Say("Cannot execute " + BaseName(program));
  }
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

void RunLine(std::string_view line) {
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return;
  std::string verb = Lower(words[0]);
  std::vector<std::string> args(words.begin() + 1, words.end());
  // As in DOS, cd's word ends at a dot or a backslash: "cd..", "cd\pics".
  if (verb.size() > 2 && verb.compare(0, 2, "cd") == 0 && (verb[2] == '.' || IsSeparator(verb[2]))) {
    args.insert(args.begin(), words[0].substr(2));
    verb = "cd";
  }
  if (verb == "cd" || verb == "chdir") {
    ChangeDirectory(args);
  } else if (verb == "cls") {
    ClearScreen();
  } else if (verb == "type") {
    TypeFile(args);
  } else if (verb == "del" || verb == "erase") {
    DeleteFile(args);
  } else if (verb == "ren" || verb == "rename") {
    RenameFile(args);
  } else {
    RunProgram(words[0], args);
  }
}

}  // namespace doscmd
