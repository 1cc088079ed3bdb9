// DOS names on the system layer's files and folders: every part of a name matched without
// regard to case, ".." taken against the way here as DOS (which has no links) takes it, the
// current directory as the way it was reached; the directory calls of a command interpreter;
// the DOS error numbers of the host's errors and the runtime error's text. Host-neutral: every
// build shares it, and so does the fake platform of the menu tests.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/text.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system/files.h"
#include "platform/system/folders.h"

namespace {

// The entries of `dir` (a host path with a trailing slash, or empty for the current one) equal
// to `name` without regard to case: the exact spelling first, then the others sorted.
std::vector<std::string> EntriesNamed(const std::string& dir, std::string_view name) {
  std::vector<std::string> names, exact, others;
  if (!sys::ListFolder(dir, names)) return {};
  for (std::string& entry : names) {
    if (name == entry) {
      exact.push_back(std::move(entry));
    } else if (machine::EqualNoCase(entry, name)) {
      others.push_back(std::move(entry));
    }
  }
  std::sort(others.begin(), others.end());
  exact.insert(exact.end(), others.begin(), others.end());
  return exact;
}

// The entry of `dir` that `name` means: the exact name when it exists, else the first of the
// entries equal to it without regard to case in sorted order. Empty when there is none.
std::string MatchEntry(const std::string& dir, std::string_view name) {
  if (sys::Exists(dir + std::string(name))) return std::string(name);
  std::vector<std::string> found = EntriesNamed(dir, name);
  return found.empty() ? std::string() : found.front();
}

// The host directory of a host path, with a trailing slash ("" for the current one).
std::string DirectoryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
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
    if (!sys::IsFolder(path)) {
      host_path = path;
      return kErrPathNotFound;
    }
    dir = path + "/";
  }
  return 0;
}

// ---- The current directory ---------------------------------------------------------------

// The current directory as it was reached, links kept (as a shell keeps PWD); empty until
// known.
std::string g_logical_dir;

// An absolute path without ".", ".." or empty components and without a trailing slash.
bool IsPlainAbsolute(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  for (std::size_t at = 0; at != std::string_view::npos;) {
    const std::size_t next = path.find('/', at + 1);
    const std::string_view part =
        path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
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

// ---- The pack's root and the current directory -------------------------------------------

void TakePackRoot() { sys::TakePackRoot(); }

int FixPackRoot() { return DosErrorFromErrno(sys::FixPackRoot()); }

int EnterDirectory(const std::string& host) {
  if (!IsPlainAbsolute(host) || !sys::IsFolder(host)) return kErrPathNotFound;
  if (int err = sys::EnterFolder(host)) return DosErrorFromErrno(err);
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
  if (!g_logical_dir.empty() && sys::SameFolder(g_logical_dir, ".")) {
    dir = g_logical_dir;
    return 0;
  }
  std::string physical;
  if (int err = sys::CurrentFolder(physical)) return DosErrorFromErrno(err);
  g_logical_dir = dir = physical;
  return 0;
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

// ---- Directories and names -------------------------------------------------------------

std::vector<std::string> ProgramDirectories() { return sys::ProgramFolders(); }

std::vector<std::string> FindEntries(std::string_view dos_dir, std::string_view name) {
  std::string dir;
  if (ResolveDosName(dos_dir, dir) != 0 || !sys::IsFolder(dir)) return {};
  return EntriesNamed(dir + "/", name);
}

int GetFileInfo(std::string_view dos_name, FileInfo& info) {
  info = FileInfo{};
  std::string host;
  if (int rc = ResolveDosName(dos_name, host)) return rc;
  sys::Kind kind;
  if (int err = sys::Inspect(host, kind)) return DosErrorFromErrno(err);
  info.directory = kind.folder;
  info.regular = kind.regular;
  info.executable = kind.executable;
  return 0;
}

int FileDelete(std::string_view dos_name) {
  std::string host;
  if (int rc = ResolveDosName(dos_name, host)) return rc;
  return DosErrorFromErrno(sys::DeleteFile(host));
}

int FileRename(std::string_view dos_name, std::string_view new_name) {
  // The new name is a name in the old file's directory, never a path.
  if (new_name.empty() || new_name == "." || new_name == ".." ||
      new_name.find_first_of("\\/:") != std::string_view::npos) {
    return kErrAccessDenied;
  }
  std::string from;
  if (int rc = ResolveDosName(dos_name, from)) return rc;
  if (int err = sys::ChangeAllowed(from)) return DosErrorFromErrno(err);
  // Names match without regard to case, so "b.txt" already taken by "B.TXT" is taken.
  if (!EntriesNamed(DirectoryOf(from), new_name).empty()) return kErrFileExists;
  const int err = sys::RenameFile(from, std::string(new_name));
  return err == EEXIST ? kErrFileExists : DosErrorFromErrno(err);
}
