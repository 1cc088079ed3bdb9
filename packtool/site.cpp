#include "packtool/site.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machine/cp437.h"
#include "posix/posix.h"

namespace packtool {

namespace {

namespace fs = std::filesystem;

constexpr char kListing[] = "pack.json";
constexpr char kCarries[] = ": a site carries only the pack's own files and folders";
constexpr char kPackFolder[] = "pack";

// The signal that asked the making to stop: it stops between two files, and the scratch folder
// goes, before the signal ends the program.
volatile std::sig_atomic_t stop_signal = 0;
void AskStop(int sig) { stop_signal = sig; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Sets the signals' handlers while it lives.
class StopOnSignals {
 public:
  StopOnSignals() {
    stop_signal = 0;
    struct sigaction sa = {};
    sa.sa_handler = AskStop;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); i++) {
      ::sigaction(kStopSignals[i], &sa, &old_[i]);
    }
    // A file size limit is then a write that fails, as on a full disk, not an end.
    old_xfsz_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~StopOnSignals() {
    for (std::size_t i = 0; i < std::size(kStopSignals); i++) {
      ::sigaction(kStopSignals[i], &old_[i], nullptr);
    }
    std::signal(SIGXFSZ, old_xfsz_);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  struct sigaction old_[std::size(kStopSignals)] = {};
  void (*old_xfsz_)(int) = nullptr;
};

std::string Errno(const std::string& path) { return path + ": " + std::strerror(errno); }

// A name the page can list and fetch: UTF-8, as JSON and URLs carry it.
bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = cp437::DecodeUtf8(std::string_view(s).substr(i)).len;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

struct Listed {
  std::string path;
  std::uintmax_t size = 0;
  bool read_only = false;
};

// pack.json as web/host/page.js reads it: {"folders": [PATH...], "files": [[PATH, SIZE,
// READ_ONLY]...]}, one entry a line.
std::string Listing(const std::vector<std::string>& folders, const std::vector<Listed>& files) {
  std::string out = "{\"folders\": [";
  for (std::size_t i = 0; i < folders.size(); i++) {
    out += (i == 0 ? "\n" : ",\n") + JsonString(folders[i]);
  }
  out += "\n],\n\"files\": [";
  for (std::size_t i = 0; i < files.size(); i++) {
    const Listed& f = files[i];
    out += (i == 0 ? "\n[" : ",\n[") + JsonString(f.path) + ", " + std::to_string(f.size) + ", " +
           (f.read_only ? "true" : "false") + "]";
  }
  return out + "\n]}\n";
}

// The folder at `relative` (with '/') below the open folder `top`, each step taken only into a
// folder, never through a link; -1 with errno.
int OpenFolderBelow(int top, const std::string& relative) {
  int dir = ::dup(top);
  std::size_t start = 0;
  while (dir >= 0 && start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(start, end - start);
    const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    ::close(dir);
    errno = saved;
    dir = next;
    start = end + 1;
  }
  return dir;
}

// A file as it was copied.
struct Copied {
  std::uintmax_t size = 0;
  bool read_only = false;
  dev_t device = 0;
  ino_t inode = 0;
  nlink_t names = 0;  // its hard links
};

// Copies the regular file `relative` below the open folder `from` to the same place below `to`
// (its folder made already), never through a link and never opening anything but a regular
// file. False with `error`.
bool CopyFile(int from, int to, const std::string& relative, const std::string& shown_from,
              Copied& copied, std::string& error) {
  const std::size_t slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  const std::string source = shown_from + "/" + relative;
  const int in_dir = OpenFolderBelow(from, folder);
  if (in_dir < 0) {
    error = Errno(source);
    return false;
  }
  // Not blocking, so that a FIFO put in its place is not waited on; then it is not opened on.
  const int in = ::openat(in_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::close(in_dir);
  if (in < 0) {
    error = errno == ELOOP ? source + ": became a link while the site was made" : Errno(source);
    return false;
  }
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    error = source + ": no longer a regular file";
    return false;
  }
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  copied.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  copied.device = st.st_dev;
  copied.inode = st.st_ino;
  copied.names = st.st_nlink;
  const int out_dir = OpenFolderBelow(to, folder);
  const int out = out_dir < 0
                      ? -1
                      : ::openat(out_dir, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  const int out_errno = errno;
  if (out_dir >= 0) ::close(out_dir);
  if (out < 0) {
    ::close(in);
    errno = out_errno;
    error = Errno("the site's copy of " + source);
    return false;
  }
  std::uintmax_t& size = copied.size;
  size = 0;
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Errno(source);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (const int rc = posix::WriteAll(out, buf, static_cast<std::size_t>(n)); rc != 0) {
      errno = rc;
      error = Errno("the site's copy of " + source);
      ok = false;
      break;
    }
    size += static_cast<std::uintmax_t>(n);
  }
  ::close(in);
  if (::close(out) != 0 && ok) {
    error = Errno("the site's copy of " + source);
    ok = false;
  }
  return ok;
}

// The player's folders and regular files, relative; false with `error` at anything else (the
// player is the installation's, and a site carries files only).
bool WalkPlayer(const std::string& player, std::vector<std::string>& folders,
                std::vector<std::string>& files, std::string& error) {
  std::error_code ec;
  fs::recursive_directory_iterator it(player, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(player);
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(st)) {
      folders.push_back(rel.generic_string());
    } else if (fs::is_regular_file(st)) {
      files.push_back(rel.generic_string());
    } else {
      error = it->path().string() + ": not a regular file or folder: the player holds only those";
      return false;
    }
    const std::string top = *rel.begin();
    if (top == kListing || top == kPackFolder) {
      error = it->path().string() + ": the player may not hold the site's own " + top;
      return false;
    }
  }
  if (ec) {
    error = player + ": " + ec.message();
    return false;
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  if (std::find(files.begin(), files.end(), "index.html") == files.end()) {
    error = player + ": not the web player (no index.html)";
    return false;
  }
  return true;
}

// A site galvero-pack made: what --replace may replace.
bool IsSite(const std::string& folder) {
  struct stat st;
  return ::lstat((folder + "/" + kListing).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::lstat((folder + "/index.html").c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::lstat((folder + "/" + kPackFolder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsEmptyFolder(const std::string& folder) {
  std::error_code ec;
  return fs::is_empty(folder, ec) && !ec;
}

// Makes the site in `scratch`; false with `error`.
bool Fill(const SiteRequest& request, Site& site, const std::string& scratch, std::string& error) {
  std::vector<std::string> player_folders, player_files;
  if (!WalkPlayer(request.player, player_folders, player_files, error)) return false;
  const int scratch_fd = ::open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int player_fd = ::open(request.player.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int pack_fd = ::open(site.report.pack.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = true;
  auto fail = [&](const std::string& text) {
    error = text;
    ok = false;
  };
  auto stopped = [&] {
    if (stop_signal != 0) fail("interrupted");
    return !ok;
  };
  if (scratch_fd < 0) fail(Errno(scratch));
  if (ok && player_fd < 0) fail(Errno(request.player));
  if (ok && pack_fd < 0) fail(Errno(request.pack));
  auto make_folder = [&](const std::string& rel) {
    if (::mkdirat(scratch_fd, rel.c_str(), 0755) != 0) fail(Errno(scratch + "/" + rel));
  };

  for (std::size_t i = 0; ok && i < player_folders.size(); i++) make_folder(player_folders[i]);
  for (std::size_t i = 0; i < player_files.size() && !stopped(); i++) {
    Copied copied;
    std::string why;
    if (!CopyFile(player_fd, scratch_fd, player_files[i], request.player, copied, why)) fail(why);
    site.player_files++;
    site.player_bytes += copied.size;
  }

  if (ok) make_folder(kPackFolder);
  const int site_pack_fd =
      ok ? ::openat(scratch_fd, kPackFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (ok && site_pack_fd < 0) fail(Errno(scratch + "/" + kPackFolder));
  for (std::size_t i = 0; ok && i < site.report.folders.size(); i++) {
    const std::string& rel = site.report.folders[i];
    if (::mkdirat(site_pack_fd, rel.c_str(), 0755) != 0) fail(Errno(scratch + "/pack/" + rel));
  }
  std::vector<Listed> listed;
  // A file of more names (hard links) than the pack has for it is a file of someone else's too.
  struct Names {
    std::string first;
    nlink_t seen = 0, all = 0;
  };
  std::map<std::pair<dev_t, ino_t>, Names> linked;
  for (std::size_t i = 0; i < site.report.files.size() && !stopped(); i++) {
    const std::string& rel = site.report.files[i];
    Copied copied;
    std::string why;
    if (!CopyFile(pack_fd, site_pack_fd, rel, request.pack, copied, why)) fail(why);
    if (copied.names > 1) {
      Names& n = linked[{copied.device, copied.inode}];
      if (n.seen++ == 0) n.first = rel;
      n.all = copied.names;
    }
    site.pack_files++;
    site.pack_bytes += copied.size;
    listed.push_back({rel, copied.size, copied.read_only});
  }
  for (const auto& [file, n] : linked) {
    if (ok && n.seen < n.all) {
      fail(request.pack + "/" + n.first + ": a file with a name outside the pack too (a hard " +
           "link)" + kCarries);
    }
  }
  if (ok && !stopped()) {
    std::string why;
    if (!posix::WriteFileAtomically(scratch + "/" + kListing, Listing(site.report.folders, listed),
                                    why)) {
      fail(why);
    }
  }
  for (const int fd : {scratch_fd, player_fd, pack_fd, site_pack_fd}) {
    if (fd >= 0) ::close(fd);
  }
  return ok;
}

}  // namespace

std::string FindPlayer(std::vector<std::string>& looked) {
  looked.clear();
  if (const std::string data = posix::InstalledFolder(posix::Part::kData); !data.empty()) {
    looked.push_back(data + "/web");
  }
  if (const std::string own = posix::OwnDirectory(); !own.empty()) {
    looked.push_back(fs::path(own).parent_path().string() + "/web-player");
  }
  for (const std::string& place : looked) {
    std::error_code ec;
    if (fs::is_directory(place, ec)) return place;
  }
  return {};
}

bool MakeSite(const SiteRequest& request, Site& site, std::string& error) {
  site = Site{};
  const std::string& out = request.out;
  // What is at OUTDIR: nothing, an empty folder, or with --replace a site made before.
  struct stat st;
  bool replacing = false;
  if (::lstat(out.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      error = out + ": there already, and not a folder";
      return false;
    }
    if (!IsEmptyFolder(out)) {
      if (!request.replace) {
        error = out + ": there already, and not empty (--replace replaces a site made before)";
        return false;
      }
      if (!IsSite(out)) {
        error = out +
                ": not a site galvero-pack made (no pack.json, index.html and pack/ at its "
                "top), so not replaced";
        return false;
      }
      replacing = true;
    }
  } else if (errno != ENOENT) {
    error = Errno(out);
    return false;
  }
  // The scratch folder is made beside OUTDIR, whose parent must be there.
  fs::path out_path = fs::path(out).lexically_normal();
  if (out_path.filename().empty()) out_path = out_path.parent_path();
  const fs::path parent = out_path.has_parent_path() ? out_path.parent_path() : fs::path(".");
  char parent_real[PATH_MAX];
  if (::realpath(parent.c_str(), parent_real) == nullptr) {
    error = Errno(parent.string());
    return false;
  }
  if (out_path.filename() == "." || out_path.filename() == "..") {
    error = out + ": name the site's own folder";
    return false;
  }

  if (!CheckPack(request.pack, site.report, error)) return false;
  const Report& report = site.report;
  if (IsWithin(parent_real, report.pack)) {
    error = out + ": inside the pack, which the site would then carry";
    return false;
  }
  const std::string pack_shown = request.pack;
  if (!report.strays.empty()) {
    const Stray& s = report.strays[0];
    error = pack_shown + "/" + s.path + ": " + s.what + kCarries;
    if (report.strays.size() > 1) {
      error += " (and " + std::to_string(report.strays.size() - 1) + " more)";
    }
    return false;
  }
  if (!report.unwalked.empty()) {
    error = pack_shown + ": " + report.unwalked + ": too large to vouch for as a site";
    return false;
  }
  for (const std::vector<std::string>* names : {&report.folders, &report.files}) {
    for (const std::string& name : *names) {
      if (!IsUtf8(name)) {
        error = pack_shown + "/" + name + ": a name that is not UTF-8: the page cannot name it";
        return false;
      }
    }
  }

  const std::string stem = std::string(parent_real) + "/." + out_path.filename().string();
  std::string scratch = stem + ".new-XXXXXX";
  StopOnSignals stop;
  if (::mkdtemp(scratch.data()) == nullptr) {
    error = Errno(scratch);
    return false;
  }
  // mkdtemp's is the owner's alone; a site is to be served, as the user's umask allows.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(scratch.c_str(), 0755 & ~mask);
  bool ok = Fill(request, site, scratch, error);
  if (ok && stop_signal != 0) ok = false;
  std::string old;  // the site replaced, to remove
  if (ok && replacing) {
    old = stem + ".old-XXXXXX";
    if (::mkdtemp(old.data()) == nullptr || ::rename(out.c_str(), old.c_str()) != 0) {
      error = Errno(out);
      ok = false;
      ::rmdir(old.c_str());
      old.clear();
    }
  }
  if (ok && ::rename(scratch.c_str(), out.c_str()) != 0) {
    error = Errno(out);
    ok = false;
    if (!old.empty()) {
      if (::rename(old.c_str(), out.c_str()) != 0) error += " (the site before is in " + old + ")";
      old.clear();
    }
  }
  std::error_code ec;
  if (!ok) fs::remove_all(scratch, ec);
  if (!old.empty()) fs::remove_all(old, ec);
  // A signal that came once the site was in place has nothing left to stop.
  site.interrupted = ok ? 0 : stop_signal;
  if (site.interrupted != 0) error = "interrupted: no site made";
  return ok;
}

}  // namespace packtool
