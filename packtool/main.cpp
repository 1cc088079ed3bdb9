// galvero-pack: the pack author's tool. `check` says whether a pack holds what galvero's menus
// open, `picture` makes a pack picture of an image, `site` the static web site of a pack.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "packtool/check.h"
#include "packtool/picture.h"
#include "packtool/site.h"
#include "platform/shown.h"
#include "posix/posix.h"

namespace {

constexpr char kName[] = "galvero-pack";

constexpr char kUsage[] =
    "usage: galvero-pack check [-v] PACKDIR\n"
    "       galvero-pack picture [--crop] [--no-dither] IN OUT.VRN\n"
    "       galvero-pack site [--replace] PACKDIR OUTDIR\n";

constexpr char kHelp[] =
    "\n"
    "check     Says, one line each, what in the pack in PACKDIR keeps it from running as\n"
    "          galvero's menus expect: the files they open by their fixed DOS names, missing\n"
    "          or not what they must be (pictures, art, GIFs, modules, vornuse.cfg, the DOS\n"
    "          programs), names that differ only in case, links out of the pack, FIFOs and\n"
    "          devices; then a summary. Exit 0 when the pack runs as intended, 1 when not.\n"
    "  -v, --verbose  also a line for each file that is what it must be\n"
    "picture   Makes the pack picture OUT.VRN of the image IN (PNG, JPEG, GIF, PCX, ...):\n"
    "          320x200 as the 4:3 screen shows it, in 256 colours of the VGA's palette.\n"
    "  --crop       fill the screen, cutting off what does not fit, rather than black bars\n"
    "  --no-dither  no dithering, only the nearest colours\n"
    "site      Makes in OUTDIR the static web site of the pack in PACKDIR, which any web\n"
    "          server can serve: the web player (share/galvero/web) and the pack's files,\n"
    "          listed with their sizes in pack.json. A pack with a link, a FIFO, a socket or\n"
    "          a device is refused (a site carries only the pack's own files); a failure\n"
    "          leaves no OUTDIR. An existing OUTDIR must be empty, unless\n"
    "  --replace    OUTDIR may be a site made before, which the new one replaces\n"
    "--help    this text\n"
    "--version the version\n";

int Usage(const std::string& line) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kName, line.c_str(), kName);
  return 2;
}

// The words after the command: its options (as allowed) and its operands.
struct Words {
  std::vector<std::string> options, operands;
};

bool SplitWords(int argc, char** argv, const std::vector<std::string>& allowed, Words& w,
                std::string& bad) {
  bool operands_only = false;
  for (int i = 2; i < argc; i++) {
    const std::string word = argv[i];
    if (!operands_only && word == "--") {
      operands_only = true;
    } else if (!operands_only && word.size() > 1 && word[0] == '-') {
      bool known = false;
      for (const std::string& a : allowed) known = known || a == word;
      if (!known) {
        bad = word;
        return false;
      }
      w.options.push_back(word);
    } else {
      w.operands.push_back(word);
    }
  }
  return true;
}

bool Has(const Words& w, const char* a, const char* b = nullptr) {
  for (const std::string& o : w.options) {
    if (o == a || (b != nullptr && o == b)) return true;
  }
  return false;
}

int Check(const Words& w) {
  if (w.operands.size() != 1) return Usage("check takes one pack folder");
  packtool::Report report;
  std::string error;
  if (!packtool::CheckPack(w.operands[0], report, error)) {
    std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
    return 1;
  }
  if (Has(w, "-v", "--verbose")) {
    for (const packtool::Found& f : report.found) {
      if (f.about.empty()) continue;
      std::printf("%s\n",
                  packtool::ReportLine(packtool::DosName(*f.name), "ok", f.path + ", " + f.about)
                      .c_str());
    }
  }
  for (const packtool::Finding& f : report.findings) {
    std::printf("%s\n", packtool::FindingLine(f).c_str());
  }
  int found = 0;
  for (const packtool::Found& f : report.found) found += !f.path.empty();
  const int errors = report.Count(packtool::Severity::kError);
  const int warnings = report.Count(packtool::Severity::kWarning);
  std::printf("%s: %d of the %zu files the menus use found; %d error%s, %d warning%s: %s\n",
              w.operands[0].c_str(), found, report.found.size(), errors, errors == 1 ? "" : "s",
              warnings, warnings == 1 ? "" : "s",
              report.Runs() ? "the pack runs as intended" : "the pack cannot run as intended");
  return report.Runs() ? 0 : 1;
}

int MakePicture(const Words& w) {
  if (w.operands.size() != 2) return Usage("picture takes an image and the picture to write");
  packtool::PictureOptions options;
  options.crop = Has(w, "--crop");
  options.dither = !Has(w, "--no-dither");
  packtool::Picture picture;
  std::string error;
  if (!packtool::MakePicture(w.operands[0], options, picture, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", kName, w.operands[0].c_str(), error.c_str());
    return 1;
  }
  const std::string& out = w.operands[1];
  if (!posix::WriteFileAtomically(
          out, std::string(picture.file.begin(), picture.file.end()), error)) {
    std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
    return 1;
  }
  std::string place = "fills the screen";
  if (picture.height < 200) place = "between black bars above and below";
  if (picture.width < 320) place = "between black bars left and right";
  if (options.crop && picture.width == 320 && picture.height == 200 &&
      picture.source_width * 200 != picture.source_height * 320) {
    place = "cut to fill the screen";
  }
  std::printf("%s: a 320x200 picture of %d colours, %zu bytes; the %dx%d image %s\n", out.c_str(),
              picture.colours, picture.file.size(), picture.source_width, picture.source_height,
              place.c_str());
  return 0;
}

// A folder's name without the slashes it may end in, as the messages name what is below it.
std::string FolderName(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

int MakeSite(const Words& w) {
  if (w.operands.size() != 2) return Usage("site takes a pack folder and the site's folder");
  packtool::SiteRequest request;
  request.pack = FolderName(w.operands[0]);
  request.out = FolderName(w.operands[1]);
  request.replace = Has(w, "--replace");
  std::vector<std::string> looked;
  request.player = packtool::FindPlayer(looked);
  if (request.player.empty()) {
    std::string places;
    for (std::size_t i = 0; i < looked.size(); i++) places += (i == 0 ? "" : " or ") + looked[i];
    std::fprintf(stderr, "%s: no web player in %s (the galvero-web package installs it; in a "
                         "build tree, ./run web build makes it)\n",
                 kName, Shown(places, ShownOn::kTerminal).c_str());
    return 1;
  }
  packtool::Site site;
  std::string error;
  if (!packtool::MakeSite(request, site, error)) {
    std::fprintf(stderr, "%s: %s\n", kName, Shown(error, ShownOn::kTerminal).c_str());
    if (site.interrupted != 0) {
      std::signal(site.interrupted, SIG_DFL);
      std::raise(site.interrupted);
    }
    return 1;
  }
  const int errors = site.report.Count(packtool::Severity::kError);
  if (errors > 0) {
    std::fprintf(stderr, "%s: warning: %s cannot run as intended (%d error%s: galvero-pack check "
                         "says which)\n",
                 kName, Shown(request.pack, ShownOn::kTerminal).c_str(), errors,
                 errors == 1 ? "" : "s");
  }
  std::printf("%s: the site of %s: its %d files (%s bytes) and the player's %d (%s bytes)\n",
              Shown(request.out, ShownOn::kTerminal).c_str(),
              Shown(request.pack, ShownOn::kTerminal).c_str(), site.pack_files,
              std::to_string(site.pack_bytes).c_str(), site.player_files,
              std::to_string(site.player_bytes).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version wherever they come before "--", as in the other tools.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      posix::PrintVersion(kName);
      return 0;
    }
  }
  if (argc < 2) return Usage("no command given");
  const std::string command = argv[1];
  if (command.size() > 1 && command[0] == '-') return Usage("unknown option " + command);
  Words w;
  std::string bad;
  if (command == "check") {
    if (!SplitWords(argc, argv, {"-v", "--verbose"}, w, bad)) return Usage("unknown option " + bad);
    return Check(w);
  }
  if (command == "picture") {
    if (!SplitWords(argc, argv, {"--crop", "--no-dither"}, w, bad)) {
      return Usage("unknown option " + bad);
    }
    return MakePicture(w);
  }
  if (command == "site") {
    if (!SplitWords(argc, argv, {"--replace"}, w, bad)) return Usage("unknown option " + bad);
    return MakeSite(w);
  }
  return Usage("unknown command " + command);
}
