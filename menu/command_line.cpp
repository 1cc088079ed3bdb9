#include "menu/command_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/host.h"

namespace fs = std::filesystem;

namespace {

constexpr host::Usage kUsage = {
    "galvero",
    "usage: galvero [OPTIONS] [PACKDIR | --demo]\n",
    "Shows the art pack in PACKDIR (without one, the current folder) on vgaterm.\n"
    "  --demo     the demo pack, from your copy of the installed one in\n"
    "             $XDG_DATA_HOME/galvero/demo-pack (made on first use)\n"
    "For the vgaterm that galvero starts around itself (see vgaterm(1)):\n"
    "  --fullscreen   the window full screen from the start\n"
    "  --zoom N       the window at N times 320x240, 1 to 16\n"
    "  --scale MODE   the window's scaling: sharp (default), integer or nearest\n"
    "  --volume V     the speakers at V percent, 0 to 100\n"
    "  --mute         the speakers silent\n"};

// vgaterm's options that galvero hands on, and whether each takes a value.
struct VgatermOption {
  const char* name;
  bool value;
};
constexpr VgatermOption kVgatermOptions[] = {
    {"--fullscreen", false}, {"--mute", false}, {"--zoom", true}, {"--scale", true},
    {"--volume", true},
};

// Why `v` is not a value vgaterm takes for `option`, or "" when it is one: told here, in
// galvero's words, rather than by the vgaterm it starts (which checks them again). The ranges
// are vgaterm's, as vgaterm(1) gives them.
std::string BadValue(const std::string& option, const std::string& v) {
  auto whole = [&](int min, int max) {
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    const int n = std::stoi(v);
    return n >= min && n <= max;
  };
  if (option == "--zoom" && !whole(1, 16)) return "bad --zoom \"" + v + "\" (1 to 16)";
  if (option == "--volume" && !whole(0, 100)) return "bad --volume \"" + v + "\" (0 to 100)";
  if (option == "--scale" && v != "sharp" && v != "integer" && v != "nearest") {
    return "bad --scale \"" + v + "\" (sharp, integer or nearest)";
  }
  return "";
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "galvero: %s\n", what.c_str());
  std::exit(1);
}

// One line per regular file below `root`, sorted: its size, a hash of its bytes and its path.
// Two trees with the same list hold the same files. False when `root` cannot be read whole,
// with `bad` naming what could not be read.
bool Manifest(const fs::path& root, std::string& out, std::error_code& ec, std::string& bad) {
  bad = root.string() + ": ";
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_type type = it->symlink_status(ec).type();
    if (ec) return false;
    if (type == fs::file_type::directory) continue;
    // A pack holds folders and files: anything else (a link, a FIFO) is not copied or read.
    if (type != fs::file_type::regular) {
      ec = std::make_error_code(std::errc::invalid_argument);
      bad = it->path().string() + ": not a regular file";
      return false;
    }
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) {
      ec = std::make_error_code(std::errc::permission_denied);
      bad = it->path().string() + ": " + ec.message();
      return false;
    }
    // FNV-1a: enough to tell a changed file, which is all this is for.
    std::uint64_t hash = 1469598103934665603ull, size = 0;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      for (std::streamsize i = 0; i < in.gcount(); ++i) {
        hash = (hash ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
      }
      size += static_cast<std::uint64_t>(in.gcount());
    }
    char line[64];
    std::snprintf(line, sizeof line, "%llu %016llx ", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    lines.push_back(line + fs::relative(it->path(), root).generic_string());
  }
  if (ec) {
    bad += ec.message();
    return false;
  }
  std::sort(lines.begin(), lines.end());
  out.clear();
  for (const std::string& l : lines) out += l + "\n";
  return true;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The installed demo pack: share/galvero/demo-pack of the installed tree, or the build's own.
std::string InstalledDemo() {
  std::vector<std::string> places;
  if (const std::string data = host::InstalledDataFolder(); !data.empty()) {
    places.push_back(data + "/demo-pack");
  }
  if (const std::string own = host::OwnFolder(); !own.empty()) {
    places.push_back(own + "/../demo-pack");
  }
  for (const std::string& p : places) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return fs::weakly_canonical(p, ec).string();
  }
  Fail("the demo pack is not installed (looked in " +
       (places.empty() ? std::string("no folder") : places[0]) + ")");
}

// $XDG_DATA_HOME/galvero/demo-pack, or ~/.local/share/galvero/demo-pack.
std::string DemoCopyPlace() {
  if (const std::string data = host::AbsoluteVariable("XDG_DATA_HOME"); !data.empty()) {
    return data + "/galvero/demo-pack";
  }
  const std::string home = host::AbsoluteVariable("HOME");
  if (home.empty()) Fail("--demo needs HOME or XDG_DATA_HOME to put the demo pack's copy in");
  return home + "/.local/share/galvero/demo-pack";
}

void EnterPack(const std::string& dir) {
  if (std::string error; !host::EnterFolder(dir, error)) Fail(dir + ": " + error);
}

}  // namespace

namespace {

// What the user's copy is, against the manifest `source` of the installed demo.
enum class CopyState {
  kMissing,
  kCurrent,      // made from the installed demo as it is
  kStale,        // made from an older installed demo, and unchanged since
  kUserChanged,  // changed since it was made: the user's
};

CopyState ExamineCopy(const fs::path& target, const fs::path& manifest_path,
                      const std::string& source) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) return CopyState::kMissing;
  const std::string made_from = ReadAll(manifest_path);
  if (made_from == source) return CopyState::kCurrent;
  std::string now, bad;
  if (!Manifest(target, now, ec, bad) || now != made_from) return CopyState::kUserChanged;
  return CopyState::kStale;
}

// A copy of `installed` in `fresh` that the user may change; false with `error`, and nothing
// left, otherwise.
bool CopyWritable(const std::string& installed, const fs::path& fresh, std::string& error) {
  std::error_code ec;
  fs::remove_all(fresh, ec);
  fs::copy(installed, fresh, fs::copy_options::recursive, ec);
  // The installed files are read-only; the copy is the user's to change. The walk starts only
  // on a whole copy: it would clear the error of a copy that stopped part-way (a full disk).
  if (!ec) {
    for (auto it = fs::recursive_directory_iterator(fresh, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }
  }
  if (!ec) fs::permissions(fresh, fs::perms::owner_write, fs::perm_options::add, ec);
  if (ec) {
    error = "cannot copy the demo pack into " + fresh.string() + ": " + ec.message();
    fs::remove_all(fresh, ec);
    return false;
  }
  return true;
}

// `fresh` renamed to `target`; the copy there before, when `replacing`, renamed to `old` first
// and removed after. On a failure the old copy is put back and `fresh` removed.
bool RenameIntoPlace(const fs::path& fresh, const fs::path& target, const fs::path& old,
                     bool replacing, std::string& error) {
  std::error_code ec;
  if (replacing) fs::rename(target, old, ec);
  if (!ec) fs::rename(fresh, target, ec);
  if (ec) {
    error = "cannot put the demo pack's copy in " + target.string() + ": " + ec.message();
    std::error_code ignored;
    if (replacing && !fs::exists(target, ignored)) fs::rename(old, target, ignored);
    fs::remove_all(fresh, ignored);
    return false;
  }
  fs::remove_all(old, ec);
  return true;
}

}  // namespace

bool PrepareDemoCopy(const std::string& installed, const std::string& copy, std::string& note,
                     std::string& error) {
  note.clear();
  const fs::path target(copy);
  const fs::path manifest_path = copy + ".manifest";
  std::string source, bad;
  if (std::error_code ec; !Manifest(installed, source, ec, bad)) {
    error = bad;
    return false;
  }
  const CopyState state = ExamineCopy(target, manifest_path, source);
  if (state == CopyState::kCurrent) return true;
  if (state == CopyState::kUserChanged) {
    note = "the installed demo pack has changed, but your copy in " + copy +
           " has changes of its own: it is kept (remove it to get the new one)";
    return true;
  }

  // A fresh copy beside the place, renamed into it.
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = target.parent_path().string() + ": " + ec.message();
    return false;
  }
  const std::string suffix = "." + std::to_string(host::ProcessId());
  const fs::path fresh = copy + ".new" + suffix, old = copy + ".old" + suffix;
  if (!CopyWritable(installed, fresh, error) ||
      !RenameIntoPlace(fresh, target, old, state == CopyState::kStale, error)) {
    return false;
  }
  if (std::string ignored; !host::WriteFileAtomically(manifest_path.string(), source, ignored)) {
    // The copy stands; without its record the next start takes it as changed by the user.
    note = "cannot write " + manifest_path.string();
  }
  return true;
}

std::vector<std::string> TakeCommandLine(int argc, char** argv) {
  std::string pack;
  bool demo = false, options_end = false;
  std::vector<std::string> vgaterm;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!options_end && a == "--") {
      options_end = true;
      continue;
    }
    if (options_end || a.size() < 2 || a[0] != '-') {
      if (!pack.empty()) host::UsageError(kUsage, pack + " and " + a + ": one pack at a time");
      pack = a;
      continue;
    }
    if (a == "--help") {
      host::PrintHelp(kUsage);
      std::exit(0);
    }
    if (a == "--version") {
      host::PrintVersion("galvero");
      std::exit(0);
    }
    if (a == "--demo") {
      demo = true;
      continue;
    }
    const auto* known = std::find_if(std::begin(kVgatermOptions), std::end(kVgatermOptions),
                                     [&](const VgatermOption& o) { return a == o.name; });
    if (known == std::end(kVgatermOptions)) host::UsageError(kUsage, "unknown option " + a);
    vgaterm.push_back(a);
    if (known->value) {
      if (i + 1 >= argc) host::UsageError(kUsage, a + " needs a value");
      const std::string v = argv[++i];
      if (const std::string bad = BadValue(a, v); !bad.empty()) host::UsageError(kUsage, bad);
      vgaterm.push_back(v);
    }
  }
  if (demo && !pack.empty()) host::UsageError(kUsage, "--demo and " + pack + ": one pack at a time");
  if (demo) {
    pack = DemoCopyPlace();
    std::string note, error;
    if (!PrepareDemoCopy(InstalledDemo(), pack, note, error)) Fail(error);
    if (!note.empty()) std::fprintf(stderr, "galvero: %s\n", note.c_str());
  }
  if (!pack.empty()) EnterPack(pack);
  return vgaterm;
}
