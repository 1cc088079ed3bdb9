#include <algorithm>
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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsRegularFile(std::string_view name) {
  FileInfo info;
  return GetFileInfo(name, info) == 0 && info.regular;
}

// A DOS program begins with the "MZ" signature (some linkers wrote it as "ZM").
bool IsDosExecutable(std::string_view name) {
  static DosFile f;
  if (FileOpen(f, name, FileMode::kRead) != 0) return false;
  char sig[2] = {};
  std::size_t got = 0;
  const int rc = FileRead(f, sig, sizeof sig, got);
  FileClose(f);
  return rc == 0 && got == 2 &&
         ((sig[0] == 'M' && sig[1] == 'Z') || (sig[0] == 'Z' && sig[1] == 'M'));
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// ---- Built-ins ---------------------------------------------------------------------------

void ChangeDirectory(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::string cwd;
    if (GetCurrentDir(cwd) == 0) Say(cwd);
    return;
  }
  if (ChangeDir(args[0]) != 0) Say(kInvalidDirectory);
}

void ClearScreen() { Check(ConsoleWrite("\x1b[2J")); }

// Copies the file's bytes to the console as they are, up to a Ctrl-Z or the end.
void TypeFile(const std::vector<std::string>& args) {
  if (args.empty()) return Say(kParameterMissing);
  if (!IsRegularFile(args[0])) return Say(kFileNotFound);
  static DosFile f;
  const int err = FileOpen(f, args[0], FileMode::kRead);
  if (err != 0) return Say(err == kErrAccessDenied ? kAccessDenied : kFileNotFound);
  char buf[4096];
  for (;;) {
    std::size_t got = 0;
    const int rc = FileRead(f, buf, sizeof buf, got);
    std::string_view chunk(buf, got);
    const std::size_t end = chunk.find(kCtrlZ);
    if (!chunk.empty()) Check(ConsoleWrite(chunk.substr(0, end)));
    if (rc != 0 || got == 0 || end != std::string_view::npos) break;
  }
  FileClose(f);
}

void DeleteFile(const std::vector<std::string>& args) {
  if (args.empty()) return Say(kParameterMissing);
  const int err = FileDelete(args[0]);
  if (err == kErrFileNotFound || err == kErrPathNotFound) {
    Say(kFileNotFound);
  } else if (err != 0) {
    Say(kAccessDenied);
  }
}

void RenameFile(const std::vector<std::string>& args) {
  if (args.size() < 2) return Say(kParameterMissing);
  const std::string& new_name = args[1];
  // The new name is a name in the old file's directory, never a path.
  if (std::any_of(new_name.begin(), new_name.end(),
                  [](char c) { return IsSeparator(c) || c == ':'; }) ||
      new_name == "." || new_name == "..") {
    return Say(kInvalidParameter);
  }
  const int err = FileRename(args[0], new_name);
  if (err == kErrFileNotFound || err == kErrPathNotFound || err == kErrFileExists) {
    Say(kDuplicateOrNotFound);
  } else if (err != 0) {
    Say(kAccessDenied);
  }
}

// ---- Programs ----------------------------------------------------------------------------

// The environment variable that names the folder of the native programs DOS programs run as
// (default: doscmd's own), and the switch that lets native programs in the pack run.
constexpr char kProgramsVariable[] = "DOSCMD_PROGRAMS";
constexpr char kAllowNativeVariable[] = "DOSCMD_ALLOW_NATIVE";

bool NativeAllowed() { return GetEnv(kAllowNativeVariable) == "1"; }

// A file a command word may name: a DOS program; a native executable only when allowed.
bool Startable(const std::string& path) {
  FileInfo info;
  return GetFileInfo(path, info) == 0 && info.regular &&
         (IsDosExecutable(path) || (info.executable && NativeAllowed()));
}


// The directories a command word is looked for in: the one it names; or the current one, then
// PATH's. Never the installation's own folder: a program the pack lacks is not run at all.
std::vector<std::string> SearchDirectories(const std::string& word, std::string& name) {
  const std::size_t sep = word.find_last_of("\\/");
  if (sep != std::string::npos) {
    name = word.substr(sep + 1);
    return {word.substr(0, sep == 0 ? 1 : sep)};
  }
  name = word;
  std::vector<std::string> dirs = {"."};
  for (std::string& dir : PathDirectories()) dirs.push_back(std::move(dir));
  return dirs;
}

// Finds the program a command word names, as a path the platform can run.
std::string FindProgram(const std::string& word) {
  std::string name;
  const std::vector<std::string> dirs = SearchDirectories(word, name);
  if (name.empty()) return {};
  for (const std::string& dir : dirs) {
    for (const std::string& candidate : CandidateNames(name)) {
      for (const std::string& entry : FindEntries(dir, candidate)) {
        const std::string path = dir == "." ? entry : Join(dir, entry);
        if (Startable(path)) return path;
      }
    }
  }
  return {};
}

// The installation's native program that a DOS one runs as: the same base name in lower case
// without its ending, in DOSCMD_PROGRAMS when it is set, else in the installation's folders.
std::string NativeCounterpart(const std::string& dos_program) {
  std::string stem = LowerAscii(BaseName(dos_program));
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  if (stem.empty()) return {};
  const std::string chosen = GetEnv(kProgramsVariable);
  const std::vector<std::string> folders =
      chosen.empty() ? ProgramDirectories() : std::vector<std::string>{chosen};
  for (const std::string& folder : folders) {
    // Only an absolute folder: a relative one would be looked for in the pack.
    if (folder.empty() || folder[0] != '/') continue;
    const std::string native = Join(folder, stem);
    FileInfo info;
    if (GetFileInfo(native, info) == 0 && info.executable && !IsDosExecutable(native)) {
      return native;
    }
  }
  return {};
}

void RunProgram(const std::string& word, const std::vector<std::string>& args) {
  std::string program = FindProgram(word);
  if (program.empty()) return Say(kBadCommand);
  if (IsDosExecutable(program)) {
    const std::string native = NativeCounterpart(program);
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
  const int err = ExecProgram(program, tail);
  if (err == kErrFileNotFound || err == kErrPathNotFound) {
    Say(kBadCommand);
  } else if (err == kErrAccessDenied) {
    Say(kAccessDenied);
  } else if (err != 0) {
    Say("Cannot execute " + BaseName(program));
  }
}

}  // namespace

std::vector<std::string> CandidateNames(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, name + ".com", name + ".exe"};
  const std::string ext = LowerAscii(name.substr(dot));
  if (ext == ".exe" || ext == ".com") return {name, name.substr(0, dot)};
  return {};
}

void RunLine(std::string_view line) {
  const std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return;
  std::string verb = LowerAscii(words[0]);
  std::vector<std::string> args(words.begin() + 1, words.end());
  // As in DOS, cd's word ends at a dot or a backslash: "cd..", "cd\pics".
  if (verb.size() > 2 && verb.compare(0, 2, "cd") == 0 &&
      (verb[2] == '.' || IsSeparator(verb[2]))) {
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
