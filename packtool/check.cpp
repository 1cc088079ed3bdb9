#include "packtool/check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "doscmd/doscmd.h"
#include "menu/menu.h"
#include "outside/2show/gifview.h"
#include "outside/dmp/memory.h"
#include "outside/dmp/options.h"
#include "outside/dmp/render.h"
#include "platform/shown.h"
#include "platform/platform.h"
#include "posix/posix.h"

namespace packtool {

namespace {

// The walk of the pack's folders gives up past these: a pack is a few hundred files.
constexpr int kMaxEntries = 100000;
constexpr int kMaxDepth = 64;
// A GIF the viewer's reader has not read in this long is not checked further.
constexpr auto kGifTime = std::chrono::seconds(10);

constexpr char kConvert[] = "make one with galvero-pack picture";

std::string Thousands(std::uintmax_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); i++) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// ---- Where things are -------------------------------------------------------------------

struct Pack {
  std::string root;  // real path, no trailing slash (but "/" itself)
  Report* report = nullptr;
  // The paths the walk has a finding for, not looked at again, each with its finding's place
  // in `said`.
  std::map<std::string, std::size_t> flagged;
  int entries = 0;
  bool walk_cut = false;
  // The findings with the place each goes in the report: the fixed names' in the table's
  // order (their folders first), then the walk's.
  std::vector<std::pair<int, Finding>> said;
  int order = 0;

  void Say(Severity s, const std::string& where, const std::string& text) {
    said.push_back({order, {s, where, text}});
  }
  void Error(const std::string& where, const std::string& text) {
    Say(Severity::kError, where, text);
  }
  void Warning(const std::string& where, const std::string& text) {
    Say(Severity::kWarning, where, text);
  }
  // An error of the walk's, of a path the fixed names do not look at again.
  void Flag(const std::string& relative, const std::string& text) {
    flagged[relative] = said.size();
    Error(relative, text);
  }
  // The walk's finding of the very file a fixed name opens goes with that name.
  void Adopt(const std::string& relative, const std::string& where) {
    const auto it = flagged.find(relative);
    if (it == flagged.end()) return;
    auto& [place, finding] = said[it->second];
    if (finding.where == where) return;
    place = order;
    finding.text = relative + " is " + finding.text;
    finding.where = where;
  }

  bool Inside(const std::string& real) const { return IsWithin(real, root); }
  // A host path below the root, relative to it.
  std::string Relative(const std::string& host) const {
    const std::string prefix = root == "/" ? "/" : root + "/";
    return host.compare(0, prefix.size(), prefix) == 0 ? host.substr(prefix.size()) : host;
  }
  std::string Host(const std::string& relative) const {
    return root == "/" ? "/" + relative : root + "/" + relative;
  }
  // Whether the walk has said something of the path or of a folder on its way.
  bool Flagged(const std::string& relative) const {
    if (flagged.count(relative)) return true;
    for (std::size_t at = relative.find('/'); at != std::string::npos;
         at = relative.find('/', at + 1)) {
      if (flagged.count(relative.substr(0, at))) return true;
    }
    return false;
  }
};

// The real path of `host` when it lies within the pack; empty otherwise.
std::string RealInside(const Pack& p, const std::string& host) {
  char real[PATH_MAX];
  if (::realpath(host.c_str(), real) == nullptr || !p.Inside(real)) return {};
  return real;
}

// A name for an open file that the programs' readers can open again themselves.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Opens a regular file of the pack for reading (never a FIFO or a device, never what lies
// outside the pack); -1 with `error`.
int OpenInPack(const Pack& p, const std::string& real, std::string& error) {
  const int fd = posix::OpenRegularFile(real, false, error);
  if (fd < 0) return -1;
  // What was opened is what was looked at, still inside: nothing was swapped in on the way.
  char opened[PATH_MAX];
  const ssize_t n = ::readlink(FdPath(fd).c_str(), opened, sizeof opened - 1);
  if (n > 0) {
    opened[n] = '\0';
    if (!p.Inside(opened)) {
      ::close(fd);
      error = "changed while it was opened";
      return -1;
    }
  }
  return fd;
}

// ---- The walk: what a pack must not hold -----------------------------------------------------

const char* SpecialKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "neither a file nor a folder";
}

void WalkFolder(Pack& p, int dir, const std::string& relative, int depth) {
  DIR* d = ::fdopendir(dir);
  if (d == nullptr) {
    ::close(dir);
    p.Error(relative.empty() ? "." : relative, std::string("cannot be read: ") + std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (++p.entries > kMaxEntries) {
      p.walk_cut = true;
      break;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      p.report->files.push_back(rel);
    } else if (S_ISDIR(st.st_mode)) {
      p.report->folders.push_back(rel);
      if (depth >= kMaxDepth) {
        p.walk_cut = true;
        continue;
      }
      const int sub = ::openat(::dirfd(d), name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        p.Flag(rel, std::string("cannot be read: ") + std::strerror(errno));
        continue;
      }
      WalkFolder(p, sub, rel, depth + 1);
    } else if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(::dirfd(d), name.c_str(), target, sizeof target - 1);
      const std::string to = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
      char real[PATH_MAX];
      std::string what;
      if (::realpath(p.Host(rel).c_str(), real) == nullptr) {
        what = errno == ELOOP ? "a link that leads round in a loop (to " + to + ")"
                              : "a link to nothing (to " + to + ")";
        p.Flag(rel, what);
      } else if (!p.Inside(real)) {
        what = std::string("a link out of the pack (to ") + real + ")";
        p.Flag(rel, what + ": a pack must hold its own files");
      } else {
        // To the programs, one more name for a file or folder of the pack.
        what = "a link within the pack (to " + to + ")";
      }
      p.report->strays.push_back({rel, what});
    } else {
      p.Flag(rel, std::string(SpecialKind(st.st_mode)) +
                      ": a pack holds only files and folders, and the programs refuse it "
                      "without opening it");
      p.report->strays.push_back({rel, SpecialKind(st.st_mode)});
    }
  }
  ::closedir(d);
}

// ---- Pictures ---------------------------------------------------------------------------

// What a file that is no PCX is, by its first bytes.
const char* OtherFormat(const std::vector<std::uint8_t>& b) {
  auto starts = [&b](const char* magic, std::size_t n) {
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "a PNG image";
  if (starts("\xFF\xD8\xFF", 3)) return "a JPEG image";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "a GIF image";
  if (starts("BM", 2)) return "a BMP image";
  return nullptr;
}

int Field16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

}  // namespace

std::string PictureProblem(const std::vector<std::uint8_t>& b, std::uintmax_t size) {
  if (b.size() < std::min<std::uintmax_t>(size, kPictureReadBytes)) return "cannot be read whole";
  if (size == 0) return "empty: the menu draws nothing and its colours go black";
  if (const char* other = OtherFormat(b)) {
    return std::string(other) + ", not a PCX picture: the menu decodes its bytes as pixels (" +
           kConvert + ")";
  }
  if (b[0] != 10) {
    return std::string("not a PCX picture (it does not begin with byte 10): the menu decodes "
                       "its bytes as pixels (") + kConvert + ")";
  }
  if (size < kHeaderBytes + 1 + kPaletteBytes) {
    return Thousands(size) + " bytes, too short for a PCX picture's header and palette";
  }
  const int bits = b[3], planes = b[65];
  if (bits != 8 || planes != 1) {
    const std::string what = bits * planes == 24 ? "a 24-bit PCX (3 planes of 8 bits)"
                                                 : "a PCX of " + std::to_string(planes) +
                                                       " plane(s) of " + std::to_string(bits) +
                                                       " bit(s)";
    return what + ", not one of 8 bits a pixel with a palette: the menu shows stripes (" +
           kConvert + ")";
  }
  // The size as the menu takes it: an odd width decodes one pixel more.
  int width = Field16(b, 8) - Field16(b, 4) + 1;
  if (width % 2 != 0) width++;
  const int height = Field16(b, 10) - Field16(b, 6) + 1;
  if (width < 1 || height < 1) {
    return "its size fields make no picture (" + std::to_string(width) + "x" +
           std::to_string(height) + "): the menu draws nothing";
  }
  if (width != kScreenWidth || height != kScreenHeight) {
    const std::string dims = std::to_string(width) + "x" + std::to_string(height);
    const bool larger = width >= kScreenWidth && height >= kScreenHeight;
    const bool smaller = width <= kScreenWidth && height <= kScreenHeight;
    return dims + ", not 320x200: the menu shows " +
           (larger    ? "its top-left 320x200 part"
            : smaller ? "it in the top-left corner"
                      : "its top-left part in the corner") +
           " (" + kConvert + ")";
  }
  if (b[2] != 1) return "not run-length coded: the menu decodes it as if it were";
  if (size > kPictureReadBytes) {
    return Thousands(size) + " bytes, more than the 65,000 the menu reads: its colours come " +
           "from the wrong place";
  }
  const std::size_t palette_mark = static_cast<std::size_t>(size) - kPaletteBytes - 1;
  if (b[palette_mark] != 12) {
    return "no palette at its end (no byte 12 before the last 768): the menu takes its last 768 "
           "bytes as the colours";
  }
  // Through the menu's own row decoder, given only the pixel data.
  std::size_t source = kHeaderBytes;
  for (int row = 0; row < kScreenHeight; row++) {
    const std::size_t start = static_cast<std::size_t>(row) * kScreenWidth;
    std::size_t dest = start;
    if (!DecodeRow(kScreenWidth, b.data(), palette_mark, source, dest, start + kScreenWidth)) {
      return "its pixels end in row " + std::to_string(row + 1) +
             " of 200: the menu decodes the palette as pixels";
    }
    if (dest != start + kScreenWidth) {
      return "a run crosses the end of row " + std::to_string(row + 1) +
             ": the menu starts every row at its own place, so the rows below it shift";
    }
  }
  if (source != palette_mark) {
    return Thousands(palette_mark - source) + " bytes of pixels are left after 200 rows of " +
           "320: its rows are longer than the menu decodes";
  }
  return {};
}

namespace {

// ---- Text lines ---------------------------------------------------------------------------

// How far into the file the platform's text reader has read.
off_t Consumed(const DosFile& f) {
  return ::lseek(f.fd, 0, SEEK_CUR) - static_cast<off_t>(f.buf_len - f.buf_pos);
}

// The length of the line the text reader took from bytes [from, to): what it took less its end
// (CR, or CR LF; none at the end of the file or at the reader's limit).
std::uintmax_t LineLength(int fd, off_t from, off_t to) {
  std::uintmax_t n = static_cast<std::uintmax_t>(to - from);
  unsigned char end[2] = {0, 0};
  if (n >= 2 && ::pread(fd, end, 2, to - 2) == 2 && end[0] == 13 && end[1] == 10) return n - 2;
  if (n >= 1 && ::pread(fd, end + 1, 1, to - 1) == 1 && end[1] == 13) return n - 1;
  return n;
}

std::string LineList(const std::vector<int>& lines) {
  std::string out;
  const std::size_t shown = std::min<std::size_t>(lines.size(), 5);
  for (std::size_t i = 0; i < shown; i++) {
    if (i > 0) out += i + 1 == shown && shown == lines.size() ? " and " : ", ";
    out += std::to_string(lines[i]);
  }
  if (shown < lines.size()) out += " and " + std::to_string(lines.size() - shown) + " more";
  return out;
}

// ---- The fixed names -------------------------------------------------------------------------

std::string MissingText(const FixedName& n) {
  switch (n.kind) {
    case Kind::kPicture:
      return "missing: " + n.role + "; galvero ends with runtime error 2 where it is shown";
    case Kind::kArt:
      return "missing: " + n.role + "; galvero ends with runtime error 2 when it is chosen";
    case Kind::kGif: return "missing: " + n.role + "; the viewer has nothing to show";
    case Kind::kModule: return "missing: " + n.role + "; the player has nothing to play";
    case Kind::kSettings:
      return "missing: " + n.role + "; galvero ends with runtime error 2 when a module is chosen";
    case Kind::kViewer:
    case Kind::kProgram:
      return "missing: " + n.role + "; the interpreter says Bad command or file name";
  }
  return "missing";
}

std::string FolderRole(const std::string& folder) {
  if (folder == "menufile") return "the menus' pictures";
  if (folder == "ansi") return "the art menu's files";
  if (folder == "gifs") return "the gallery";
  if (folder == "music") return "the music menu";
  return "the info viewer";
}

// A DOS program begins with "MZ" (some linkers wrote "ZM"), as the interpreter requires.
bool IsDosProgram(int fd) {
  char sig[2] = {};
  return ::pread(fd, sig, 2, 0) == 2 &&
         ((sig[0] == 'M' && sig[1] == 'Z') || (sig[0] == 'Z' && sig[1] == 'M'));
}

// The player's settings as the music menu reads them: two lines of vornuse.cfg.
struct Settings {
  bool read = false;
  int lines = 0;
  ShortString<255> a, b;
};

class Checker {
 public:
  explicit Checker(Pack& p) : p_(p) {}

  void Run() {
    p_.order = 0;
    for (const std::string& folder : FixedFolders()) CheckFolder(folder);
    std::vector<Found>& found = p_.report->found;
    for (const FixedName& n : FixedNames()) found.push_back(Found{&n, {}, {}});
    // The settings first, as every module's command holds them; their findings keep their
    // place in the table all the same.
    for (std::size_t i = 0; i < found.size(); i++) {
      if (found[i].name->kind != Kind::kSettings) continue;
      p_.order = static_cast<int>(i) + 1;
      CheckName(found[i]);
    }
    for (std::size_t i = 0; i < found.size(); i++) {
      if (found[i].name->kind == Kind::kSettings) continue;
      p_.order = static_cast<int>(i) + 1;
      CheckName(found[i]);
      if (found[i].name->folder == "ansi" && (i + 1 == found.size() ||
                                              found[i + 1].name->folder != "ansi")) {
        CheckScratch();
      }
    }
    for (Measure& m : measures_) {
      p_.order = static_cast<int>(m.found - found.data()) + 1;
      FinishModule(m);
    }
  }

 private:
  struct Measure {
    Found* found;
    std::string about;
    std::unique_ptr<dmp::SongMeasure> songs;
  };

  // The DOS name of a folder as the menu names it, from the pack's root.
  std::string DosPath(const std::string& folder, const std::string& name = {}) const {
    std::string path = p_.root == "/" ? "/" : p_.root + "/";
    path += folder;
    if (!name.empty()) path += (folder.empty() ? "" : "\\") + name;
    return path;
  }

  void CheckFolder(const std::string& folder) {
    const std::string where = DosFolder(folder);
    std::string host;
    const int rc = ResolveDosName(DosPath(folder), host);
    struct stat st;
    if (rc != 0) {
      const bool art = folder == "ansi";
      p_.Error(where, "missing: the folder of " + FolderRole(folder) +
                          (folder == "menufile"
                               ? "; galvero ends with runtime error 3 at its first picture"
                               : std::string("; its cd fails and the closing cd.. leaves the "
                                             "pack, where galvero ends with runtime error ") +
                                     (art ? "2 or 3" : "3")));
      return;
    }
    const std::string rel = p_.Relative(host);
    const std::vector<std::string> twins = FindEntries(p_.root, folder);
    if (twins.size() > 1) Twins(where, twins, rel);
    if (p_.Flagged(rel)) {
      p_.Adopt(rel, where);
      return;
    }
    if (RealInside(p_, host).empty()) return;
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      p_.Error(where, rel + " is a file, not the folder of " + FolderRole(folder) +
                          "; galvero ends with runtime error 3");
      return;
    }
    folders_.insert(folder);
    // The art viewer writes its scratch file in ansi, the info viewer is renamed in vornapp.
    if ((folder == "ansi" || folder == "vornapp") && ::access(host.c_str(), W_OK) != 0) {
      p_.Warning(where, std::string("not writable here: ") +
                            (folder == "ansi"
                                 ? "the art viewer cannot write its scratch file TEMP, and "
                                   "galvero ends with a runtime error when art is chosen"
                                 : "the info viewer cannot be renamed to run, and the "
                                   "interpreter says Bad command or file name") +
                            " (copy the pack somewhere writable)");
    }
  }

  void Twins(const std::string& where, const std::vector<std::string>& twins,
             const std::string& used) {
    std::string names;
    for (std::size_t i = 0; i < twins.size(); i++) {
      names += (i == 0 ? "" : i + 1 == twins.size() ? " and " : ", ") + twins[i];
    }
    p_.Warning(where, names + " differ only in case: the menus open " + used);
  }

  void CheckName(Found& f) {
    const FixedName& n = *f.name;
    if (!n.folder.empty() && !folders_.count(n.folder)) return;  // said of the folder
    if (n.kind == Kind::kProgram) return CheckProgram(f);
    const std::string where = DosName(n);
    std::string host;
    if (ResolveDosName(DosPath(n.folder, n.name), host) != 0) {
      p_.Error(where, MissingText(n));
      return;
    }
    const std::string rel = p_.Relative(host);
    f.path = rel;
    const std::vector<std::string> twins = FindEntries(DosPath(n.folder), n.name);
    if (twins.size() > 1) Twins(where, twins, rel);
    if (p_.Flagged(rel)) {  // a link out, a FIFO, ...: said by the walk
      p_.Adopt(rel, where);
      return;
    }
    const std::string real = RealInside(p_, host);
    if (real.empty()) {
      p_.Error(where, rel + " lies outside the pack, through a link: not read");
      return;
    }
    std::string error;
    const int fd = OpenInPack(p_, real, error);
    if (fd < 0) {
      p_.Error(where, error == std::strerror(EISDIR) ? rel + " is a folder, not a file"
                                                     : rel + ": " + error);
      return;
    }
    switch (n.kind) {
      case Kind::kPicture: CheckPicture(f, fd); break;
      case Kind::kArt: CheckArt(f, fd); break;
      case Kind::kGif: CheckGif(f, fd); break;
      case Kind::kModule: CheckModule(f, fd); break;
      case Kind::kSettings: CheckSettings(f, fd); break;
      case Kind::kViewer: CheckViewer(f, fd); break;
      case Kind::kProgram: break;
    }
    ::close(fd);
  }

  void CheckPicture(Found& f, int fd) {
    struct stat st;
    std::vector<std::uint8_t> bytes(kPictureReadBytes);
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    const std::uintmax_t size =
        ::fstat(fd, &st) == 0 ? std::max<std::uintmax_t>(st.st_size, got) : got;
    const std::string problem = PictureProblem(bytes, size);
    if (!problem.empty()) {
      p_.Error(DosName(*f.name), problem);
      return;
    }
    f.about = "a 320x200 picture of " + Thousands(size) + " bytes";
  }

  void CheckArt(Found& f, int fd) {
    DosFile file;
    file.fd = fd;
    std::vector<int> long_lines;
    // As the art viewer loads its lines: at most 100, each cut at 255 characters. Those after
    // are only counted, up to a bound.
    int i = 0;
    int rc = 0;
    do {
      i++;
      const off_t before = Consumed(file);
      ShortString<255> line;
      rc = TextReadLine(file, line);
      if (rc == 0 && i <= kArtLinesMax &&
          LineLength(fd, before, Consumed(file)) > line.capacity()) {
        long_lines.push_back(i);
      }
    } while (rc == 0 && i != kArtCountedLines && !TextEof(file) &&
             (i < kArtLinesMax || Consumed(file) < kArtCountedBytes));
    const std::string where = DosName(*f.name);
    if (rc != 0 && i <= kArtLinesMax) {
      p_.Error(where, "a read fails (DOS error " + std::to_string(rc) +
                          "): galvero ends with that runtime error when it is chosen");
      return;
    }
    if (!long_lines.empty()) {
      p_.Warning(where, std::string(long_lines.size() == 1 ? "line " : "lines ") +
                            LineList(long_lines) + (long_lines.size() == 1 ? " is" : " are") +
                            " longer than 255 characters: the art viewer cuts " +
                            (long_lines.size() == 1 ? "it" : "them") + " there");
    }
    const bool more = rc == 0 && !TextEof(file);
    f.about = "art of " + std::string(more ? "more than " : "") + Thousands(i) + " line" +
              (i == 1 ? "" : "s") +
              (i > kArtLinesMax || more ? " (the viewer reads the first 100)" : "");
  }

  void CheckGif(Found& f, int fd) {
    const std::string where = DosName(*f.name);
    gifview::Movie movie;
    const auto deadline = std::chrono::steady_clock::now() + kGifTime;
    movie.StopWhen([deadline] { return std::chrono::steady_clock::now() > deadline; });
    std::string error;
    gifview::Screen screen;
    int delay_cs = 0;
    const bool opened = movie.Open(FdPath(fd), error);
    if (opened && movie.NextFrame(screen, delay_cs)) {
      f.about = movie.Animated() ? "an animated GIF" : "a GIF";
    } else if (movie.Stopped()) {
      p_.Warning(where, "not read within 10 seconds: not checked further");
    } else {
      p_.Error(where, "the viewer cannot show it: " + (opened ? std::string("no image in it") : error));
    }
  }

  void CheckModule(Found& f, int fd) {
    dmp::BudgetForget();
    dmp::Module module;
    std::string reason;
    if (!dmp::LoadModule(FdPath(fd), module, reason)) {
      p_.Error(DosName(*f.name), "the player cannot play it: " + reason);
      return;
    }
    // Its songs are measured by the player's own bounded measure, all modules at once.
    Measure m{&f, "a module (" + module.format + ")", std::make_unique<dmp::SongMeasure>()};
    m.songs->Start(module.bytes);
    measures_.push_back(std::move(m));
    CheckCommand(f);
  }

  static std::string Duration(double s) {
    if (!std::isfinite(s)) return "without end";
    const long total = std::lround(s);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
  }

  void FinishModule(Measure& m) {
    std::vector<dmp::Song> songs;
    if (m.songs->Poll(true, songs) != dmp::SongMeasure::State::kDone) {
      p_.Warning(DosName(*m.found->name),
                 "its songs cannot be measured within the player's bounds: only the first plays");
      m.found->about = m.about;
      return;
    }
    double total = 0;
    for (const dmp::Song& s : songs) total += s.length_s;
    m.found->about = m.about + ", " + std::to_string(songs.size()) +
                     (songs.size() == 1 ? " song, " : " songs, ") + Duration(total);
  }

  void CheckSettings(Found& f, int fd) {
    DosFile file;
    file.fd = fd;
    const std::string where = DosName(*f.name);
    int rc = 0;
    if (!TextEof(file)) {
      rc = TextReadLine(file, settings_.a);
      settings_.lines = 1;
      if (rc == 0 && !TextEof(file)) {
        rc = TextReadLine(file, settings_.b);
        settings_.lines = 2;
      }
    }
    if (rc != 0) {
      p_.Error(where, "a read fails (DOS error " + std::to_string(rc) +
                          "): galvero ends with that runtime error when a module is chosen");
      return;
    }
    settings_.read = true;
    if (settings_.lines == 0) {
      p_.Warning(where, "empty: the player's channels (line 1) and rate (line 2) are missing, so "
                        "it plays at its defaults, " + std::to_string(dmp::kDefaultChannels) +
                        " channels at " + std::to_string(dmp::kDefaultRate) + " Hz");
    } else if (settings_.lines == 1) {
      p_.Warning(where, "one line: the player's rate (line 2) is missing, so it plays at its "
                        "default " + std::to_string(dmp::kDefaultRate) + " Hz");
    }
    // What the player makes of them, with the first module's name (a command the lines
    // spoil is said of each module).
    dmp::Options options;
    std::string error;
    if (Parse(FirstModule(), options, error)) {
      f.about = "the player's settings: " + std::to_string(options.channels) + " channel" +
                (options.channels == 1 ? "" : "s") + " at " + std::to_string(options.rate) +
                " Hz";
      for (const std::string& note : options.notes) {
        p_.Warning(where, "the player says: " + note.substr(note.rfind("dmp: ", 0) == 0 ? 5 : 0));
      }
    }
  }

  // The music menu's command for the module, as far as the interpreter gets it, read by the
  // player's own option parser. False with what goes wrong.
  bool Parse(const std::string& module, dmp::Options& options, std::string& error) const {
    std::string command = "dmp -s";
    command += settings_.b.view();
    command += " -c";
    command += settings_.a.view();
    command += " " + module;
    // As the menu's command runner hands it on: 127 characters kept, 123 after "/C ".
    ShortString<127> line(command);
    ShortString<126> tail("/C ");
    tail += line;
    std::vector<std::string> words = SplitWords(tail.view().substr(3));
    words.erase(words.begin());  // "dmp"
    const std::string with = "the music menu's command for it, with VORNUSE.CFG's lines, ";
    if (!dmp::ParseOptions(words, options, error)) {
      error = with + "is refused by the player: " + error;
      return false;
    }
    if (options.ask != dmp::Ask::kPlay) {
      error = with + "asks the player for its help or version instead";
      return false;
    }
    if (options.file != module) {
      error = with + "is too long (123 characters reach the interpreter): the player gets the "
                     "name " + options.file;
      return false;
    }
    return true;
  }

  static std::string FirstModule() {
    for (const FixedName& n : FixedNames()) {
      if (n.kind == Kind::kModule) return n.name;
    }
    return {};
  }

  // Settings lines that make the command too long or add words to it fail a module.
  void CheckCommand(Found& f) {
    if (!settings_.read) return;
    dmp::Options options;
    std::string error;
    if (!Parse(f.name->name, options, error)) p_.Error(DosName(*f.name), error);
  }

  void CheckViewer(Found& f, int fd) {
    const std::string where = DosName(*f.name);
    if (!IsDosProgram(fd)) {
      p_.Error(where, "not a DOS program (it does not begin with MZ): the interpreter does not "
                      "run it");
      return;
    }
    f.about = "a DOS program, run as the installation's vorn";
    if (!FindEntries(DosPath(f.name->folder), "VORN.EXE").empty()) {
      p_.Warning(where, "VORNAPP\\VORN.EXE is there too: the rename to it fails, and that file "
                        "runs in its place");
    }
  }

  // A program as the interpreter finds a command word: as typed, with or without a .com or
  // .exe ending, without regard to case; a DOS program (MZ) only.
  void CheckProgram(Found& f) {
    const FixedName& n = *f.name;
    const std::string where = DosName(n);
    const std::vector<std::string> candidates = doscmd::CandidateNames(n.name);
    std::string refused;
    bool said = false;
    for (const std::string& candidate : candidates) {
      for (const std::string& entry : FindEntries(DosPath(n.folder), candidate)) {
        std::string host;
        if (ResolveDosName(DosPath(n.folder, entry), host) != 0) continue;
        const std::string rel = p_.Relative(host);
        const std::string real = RealInside(p_, host);
        if (p_.Flagged(rel)) {
          p_.Adopt(rel, where);
          said = true;
          continue;
        }
        if (real.empty()) continue;
        std::string error;
        const int fd = OpenInPack(p_, real, error);
        if (fd < 0) continue;
        const bool dos = IsDosProgram(fd);
        ::close(fd);
        if (dos) {
          f.path = rel;
          f.about = "a DOS program, run as the installation's " +
                    std::string(n.folder == "gifs" ? "2show" : "dmp");
          return;
        }
        if (refused.empty()) refused = rel;
      }
    }
    if (!refused.empty()) {
      p_.Error(where, refused + " is not a DOS program (it does not begin with MZ): the " +
                          "interpreter does not run it, and says Bad command or file name");
    } else if (!said) {
      p_.Error(where, MissingText(n));
    }
  }

  // The art viewer's scratch file, where one is left: it must be one the viewer may write.
  void CheckScratch() {
    if (!folders_.count("ansi")) return;
    std::string host;
    if (ResolveDosName(DosPath("ansi", "temp"), host) != 0) return;
    const std::string rel = p_.Relative(host);
    struct stat st;
    if (p_.Flagged(rel)) {
      p_.Adopt(rel, "ANSI\\TEMP");
      return;
    }
    if (::lstat(host.c_str(), &st) != 0) return;
    const char* why = S_ISLNK(st.st_mode) ? "a link"
                      : S_ISDIR(st.st_mode) ? "a folder"
                      : (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? "read-only"
                      : st.st_nlink > 1 ? "a file with a second name (a hard link)"
                                        : nullptr;
    if (why != nullptr) {
      p_.Error("ANSI\\TEMP", rel + " is " + why + ": the art viewer may not write its scratch " +
                                 "file there, and galvero ends with runtime error 5");
    }
  }

  // Past the lines the viewer reads, lines are counted up to these bounds.
  static constexpr int kArtCountedLines = 10000;
  static constexpr off_t kArtCountedBytes = off_t{16} << 20;

  Pack& p_;
  std::set<std::string> folders_;  // the fixed folders that are there, as folders
  Settings settings_;
  std::vector<Measure> measures_;
};

}  // namespace

int Report::Count(Severity s) const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                        [s](const Finding& f) { return f.severity == s; }));
}

bool CheckPack(const std::string& folder, Report& report, std::string& error) {
  report = Report{};
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real) == nullptr) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  // DOS names take a backslash for a separator: a pack's own path must not hold one.
  if (std::strchr(real, '\\') != nullptr) {
    error = folder + ": a backslash in the pack's path, which DOS names cannot reach";
    return false;
  }
  const int dir = ::open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  Pack p;
  p.root = real;
  p.report = &report;
  report.pack = real;

  // The walk first: what it finds is not looked at again under a fixed name.
  p.order = INT_MAX;
  WalkFolder(p, dir, "", 0);
  if (p.walk_cut) {
    report.unwalked = "more than " + Thousands(kMaxEntries) + " entries or " +
                      std::to_string(kMaxDepth) + " folders deep";
    p.Error(".", report.unwalked + ": the rest is not checked");
  }
  Checker(p).Run();
  std::stable_sort(p.said.begin(), p.said.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [order, finding] : p.said) report.findings.push_back(std::move(finding));
  std::sort(report.files.begin(), report.files.end());
  std::sort(report.folders.begin(), report.folders.end());
  std::sort(report.strays.begin(), report.strays.end(),
            [](const Stray& a, const Stray& b) { return a.path < b.path; });
  return true;
}

std::string ReportLine(const std::string& where, const std::string& label,
                       const std::string& text) {
  return Shown(where + ": " + label + ": " + text, ShownOn::kTerminal);
}

bool IsWithin(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

std::string FindingLine(const Finding& f) {
  return ReportLine(f.where, f.severity == Severity::kError ? "error" : "warning", f.text);
}

}  // namespace packtool
