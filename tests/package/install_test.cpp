// The installed tree as a user gets it: installed into a scratch prefix, then moved, and run from
// there with no build folder on PATH; the tree of the galvero package alone, without the
// recorder; and the Debian packages made of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "project.h"
#include "tests/support/every_entry.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// The programs a user runs, and those only the installation runs.
const std::vector<std::string> kPrograms = {"galvero", "galvero-pack", "vgaterm", "vorn"};
const std::vector<std::string> kHelpers = {"2show", "dmp", "doscmd", "vga-testcard"};

// What the recorder says when it is not installed.
constexpr char kNoRecorder[] = "recording needs the galvero-recorder package";

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The value of `key` in the desktop entry's text, or empty.
std::string EntryValue(const std::string& entry, const std::string& key) {
  for (const std::string& line : support::Lines(entry)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// Installs the build into `prefix` (one component, or all), stripped; the log when it fails.
bool Install(const std::string& prefix, const std::string& component, std::string& log) {
  std::vector<std::string> argv = {CMAKE_EXE, "--install", BUILD_DIR, "--prefix", prefix,
                                   "--strip"};
  if (!component.empty()) argv.insert(argv.end(), {"--component", component});
  const support::Result r = support::Run({.argv = argv}, 120000);
  log = r.out + r.err;
  return r.exit_code == 0;
}

// One installation for the whole suite `Suite`, in a scratch folder named Suite::kScratch, made
// by Suite::InstallInto(folder, log); each test needs it made.
template <class Suite>
class InstalledOnce : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new support::ScratchDir(Suite::kScratch);
    installed_ = Suite::InstallInto(*scratch_, install_log_);
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << install_log_; }

  static inline support::ScratchDir* scratch_ = nullptr;
  static inline bool installed_ = false;
  static inline std::string install_log_;
};

class InstalledTree : public InstalledOnce<InstalledTree> {
 public:
  // Installed, then moved away from where it was installed.
  static constexpr char kScratch[] = "installed";
  static bool InstallInto(const support::ScratchDir& scratch, std::string& log) {
    if (!Install(scratch / "prefix", "", log)) return false;
    fs::rename(scratch / "prefix", scratch / "moved");
    return true;
  }

 protected:
  static std::string Moved(const std::string& rel) { return *scratch_ / ("moved/" + rel); }
  // Where each program is installed.
  static std::string Installed(const std::string& name) {
    const bool user = std::find(kPrograms.begin(), kPrograms.end(), name) != kPrograms.end();
    return Moved((user ? GALVERO_BINDIR "/" : GALVERO_LIBEXECDIR "/") + name);
  }
};

TEST_F(InstalledTree, HoldsTheProgramsAndNoTestsAndNamesNoBuildFolder) {
  const std::vector<std::string> programs(kPrograms);
  EXPECT_EQ(Names(Moved(GALVERO_BINDIR)), std::set<std::string>(programs.begin(), programs.end()));
  std::set<std::string> helpers(kHelpers.begin(), kHelpers.end());
  helpers.insert("vorn");  // the link to bin's, for doscmd
  EXPECT_EQ(Names(Moved(GALVERO_LIBEXECDIR)), helpers);
  // Relative, so it holds in the moved tree.
  const fs::path vorn_link = Moved(GALVERO_LIBEXECDIR "/vorn");
  ASSERT_TRUE(fs::is_symlink(vorn_link));
  EXPECT_TRUE(fs::read_symlink(vorn_link).is_relative()) << fs::read_symlink(vorn_link);
  EXPECT_TRUE(fs::equivalent(vorn_link, Installed("vorn")));
  for (const char* rel : {"share/applications/galvero.desktop", "share/doc/galvero/copyright",
                          "share/doc/galvero/LICENSE", "share/icons/hicolor/64x64/apps/galvero.png",
                          "share/man/man6/galvero.6.gz", "share/man/man1/vgaterm.1.gz",
                          "share/galvero/demo-pack/vornuse.cfg",
                          "share/metainfo/org.galvero.galvero.metainfo.xml"}) {
    EXPECT_TRUE(fs::is_regular_file(Moved(rel))) << rel;
  }
  // Nothing installed may depend on the build folder staying where it is.
  for (const auto& e : fs::recursive_directory_iterator(Moved(""))) {
    if (!e.is_regular_file()) continue;
    EXPECT_EQ(support::ReadFile(e.path().string()).find(BUILD_DIR), std::string::npos)
        << e.path();
  }
}

TEST_F(InstalledTree, EveryProgramAnswersHelpAndVersion) {
  std::vector<std::string> all(kPrograms);
  all.insert(all.end(), kHelpers.begin(), kHelpers.end());
  for (const std::string& name : all) {
    if (name == "vga-testcard") continue;  // vgaterm's, not one a user starts
    const support::Result help = support::Run({.argv = {Installed(name), "--help"}});
    EXPECT_EQ(help.exit_code, 0) << name << help.err;
    EXPECT_EQ(help.out.rfind("usage: " + name, 0), 0u) << name << ": " << help.out;
    EXPECT_EQ(help.err, "") << name;
    const support::Result version = support::Run({.argv = {Installed(name), "--version"}});
    EXPECT_EQ(version.exit_code, 0) << name;
    EXPECT_EQ(version.out, name + " (galvero) " GALVERO_VERSION "\n") << name;
  }
}

// The installed galvero-pack makes a site with the installed web player, where there is one.
TEST_F(InstalledTree, GalveroPackMakesASiteWithTheInstalledPlayer) {
  if (!WEB_PLAYER_PACKAGED) GTEST_SKIP() << "no web player in this build";
  const std::string player = Moved(GALVERO_DATADIR "/web");
  const std::string site = *scratch_ / "site";
  const support::Result r =
      support::Run({.argv = {Installed("galvero-pack"), "site", DEMO_PACK_DIR, site}}, 60000);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const auto& e : fs::directory_iterator(player)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(support::ReadFile(site + "/" + name), support::ReadFile(e.path().string())) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(site + "/index.html"));
  EXPECT_EQ(support::ReadFile(site + "/pack/vornuse.cfg"),
            support::ReadFile(DEMO_PACK_DIR "/vornuse.cfg"));
}

// The installed galvero on the installed vgaterm through the user's copy of the installed demo,
// every menu entry; PATH names no build folder, so the programs can only find each other.
TEST_F(InstalledTree, MovedTreeRunsEveryEntryOfTheDemo) {
  support::ScratchDir home("home");
  packwalk::WalkEveryEntry({.vgaterm = Installed("vgaterm"),
                            .program = {Installed("galvero"), "--demo"},
                            .pack = home / "data/galvero/demo-pack",
                            .out = home / "out",
                            .cwd = home.path(),
                            .env = {"HOME=" + home.path(), "XDG_DATA_HOME=" + (home / "data"),
                                    "PATH=/usr/bin:/bin"}});
  // The installed demo stays as installed.
  EXPECT_FALSE(fs::exists(Moved("share/galvero/demo-pack/ansi/temp")));
  EXPECT_TRUE(fs::exists(Moved("share/galvero/demo-pack/vornapp/VORN.VRN")));
}

// The installed doscmd runs a pack's DOS program as a counterpart from the helpers' folder
// only: a program named after one in bin (in /usr, any system program) does not run.
TEST_F(InstalledTree, DosProgramsRunOnlyAsTheInstallationsCounterparts) {
  support::ScratchDir pack("pack");
  const std::string dos_program = std::string("MZ\x90\x00\x03\x00\x00\x00", 8) + "DOS";
  for (const char* name : {"VGATERM.EXE", "GALVERO.EXE", "TRUE.EXE", "VORN.EXE", "DMP.EXE"}) {
    pack.Write(name, dos_program);
  }
  struct Case {
    std::string program, out;
  };
  const Case cases[] = {
      {"vgaterm", "Cannot run DOS program VGATERM.EXE\r\n"},
      {"galvero", "Cannot run DOS program GALVERO.EXE\r\n"},
      {"true", "Cannot run DOS program TRUE.EXE\r\n"},
      // vorn through its link, and a helper beside doscmd.
      {"vorn", "vorn (galvero) " GALVERO_VERSION "\n"},
      {"dmp", "dmp (galvero) " GALVERO_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    support::Command cmd{.argv = {Installed("doscmd"), "/C", c.program, "--version"},
                         .cwd = pack.path()};
    cmd.env = {"VGATERM=1", "PATH=/usr/bin:/bin", "PWD=" + pack.path()};
    cmd.clean_env = true;
    const support::Result r = support::Run(cmd, 10000);
    EXPECT_EQ(r.exit_code, 0);
    // Before it starts a program doscmd announces the console's hand-over: ESC _ S :.
    std::string out = r.out;
    if (out.rfind("\x1b_S:", 0) == 0) out.erase(0, 4);
    EXPECT_EQ(out, c.out);
  }
}

// Each PNG icon is as large as its folder says, from 32 px (48 px among them) to 256; the SVG
// is the same picture as the 32 px one, square for pixel.
TEST_F(InstalledTree, IconsAreTheSizesTheirFoldersSayAndTheSvgIsTheSamePicture) {
  const std::string hicolor = Moved("share/icons/hicolor");
  std::set<std::string> sizes;
  for (const auto& e : fs::directory_iterator(hicolor)) sizes.insert(e.path().filename());
  EXPECT_EQ(sizes, (std::set<std::string>{"32x32", "48x48", "64x64", "128x128", "256x256",
                                          "scalable"}));
  for (const std::string& size : sizes) {
    if (size == "scalable") continue;
    support::Image icon;
    ASSERT_TRUE(support::ReadPng(hicolor + "/" + size + "/apps/galvero.png", icon)) << size;
    EXPECT_EQ(std::to_string(icon.width) + "x" + std::to_string(icon.height), size);
  }

  support::Image small;
  ASSERT_TRUE(support::ReadPng(hicolor + "/32x32/apps/galvero.png", small));
  const std::string svg = support::ReadFile(hicolor + "/scalable/apps/galvero.svg");
  ASSERT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos) << svg.substr(0, 300);
  // Painted as a renderer paints it, later squares over earlier ones.
  std::vector<std::uint32_t> painted(32 * 32, 0xFF000000u);
  const std::regex rect(
      R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="#([0-9a-f]{6})"/>)re");
  int rects = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
       ++it, ++rects) {
    const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]);
    const int w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
    const auto colour = static_cast<std::uint32_t>(std::stoul((*it)[5], nullptr, 16));
    ASSERT_LE(x + w, 32);
    ASSERT_LE(y + h, 32);
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) painted[yy * 32 + xx] = colour;
  }
  EXPECT_GT(rects, 0);
  int differ = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) differ += painted[y * 32 + x] != small.Rgb(x, y);
  EXPECT_EQ(differ, 0) << "of 1024 pixels";
}

// Every document a man page names is installed where the page says: the package's doc folder.
TEST_F(InstalledTree, ManPagesNameTheDocumentsWhereTheyAreInstalled) {
  const std::regex document(R"(([a-z][a-z-]*\.md)\b)");
  std::set<std::string> named;
  for (const char* page : {"galvero.6", "vgaterm.1", "vorn.6", "doscmd.1", "2show.1", "dmp.1"}) {
    const std::string text = support::ReadFile(std::string(SOURCE_DIR "/man/") + page);
    bool any = false;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), document);
         it != std::sregex_iterator(); ++it) {
      named.insert((*it)[1]);
      any = true;
    }
    if (!any) continue;
    EXPECT_NE(text.find("/usr/share/doc/galvero"), std::string::npos) << page;
    EXPECT_EQ(text.find("docs/"), std::string::npos) << page << " names the source's folder";
  }
  EXPECT_TRUE(named.count("keys.md") && named.count("security.md")) << named.size();
  for (const std::string& doc : named) {
    EXPECT_TRUE(fs::is_regular_file(Moved("share/doc/galvero/" + doc))) << doc;
  }
}

// The AppStream file validates (without the network) and launches the installed desktop entry,
// whose release is this one.
TEST_F(InstalledTree, MetainfoValidatesAndLaunchesTheDesktopEntry) {
  if (std::string(APPSTREAMCLI_EXE).empty()) GTEST_SKIP() << "no appstreamcli here";
  const std::string metainfo = Moved("share/metainfo/org.galvero.galvero.metainfo.xml");
  const support::Result r =
      support::Run({.argv = {APPSTREAMCLI_EXE, "validate", "--no-net", "--pedantic", metainfo}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string text = support::ReadFile(metainfo);
  EXPECT_NE(text.find("<id>org.galvero.galvero</id>"), std::string::npos);
  EXPECT_NE(text.find("<release version=\"" GALVERO_VERSION "\""), std::string::npos);
  const std::string launchable = "<launchable type=\"desktop-id\">galvero.desktop</launchable>";
  EXPECT_NE(text.find(launchable), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(Moved("share/applications/galvero.desktop")));
}

// The desktop entry's command, run from the moved tree, opens a window of the class the entry
// names for docks to match.
TEST_F(InstalledTree, DesktopEntrysWindowIsOfItsStartupWMClass) {
  const std::string entry = support::ReadFile(Moved("share/applications/galvero.desktop"));
  const std::string wm_class = EntryValue(entry, "StartupWMClass");
  ASSERT_EQ(wm_class, "galvero");
  ASSERT_EQ(EntryValue(entry, "Exec"), "galvero --demo");
  support::Xvfb xvfb(1024, 768);
  ASSERT_FALSE(xvfb.display().empty()) << "no Xvfb could be started";
  support::ScratchDir home("home");
  support::Process galvero(xvfb.OnDisplay({.argv = {Installed("galvero"), "--demo"},
                                        .cwd = home.path(),
                                        .env = {"HOME=" + home.path(),
                                                "XDG_DATA_HOME=" + (home / "data"),
                                                "PATH=" + Moved(GALVERO_BINDIR) + ":/usr/bin:/bin"},
                                        .err_file = home / "err.txt",
                                        .own_group = true}));
  const support::Result found = support::Run(
      {.argv = {XDOTOOL_EXE, "search", "--sync", "--onlyvisible", "--name", "^vgaterm: galvero$"},
       .env = {"DISPLAY=" + xvfb.display()}});
  ASSERT_EQ(found.exit_code, 0) << found.err << support::ReadFile(home / "err.txt");
  const std::vector<std::string> ids = support::Lines(found.out);
  ASSERT_EQ(ids.size(), 1u) << found.out;
  const support::Result prop = support::Run(
      {.argv = {XPROP_EXE, "-id", ids[0], "WM_CLASS"}, .env = {"DISPLAY=" + xvfb.display()}});
  EXPECT_EQ(prop.out, "WM_CLASS(STRING) = \"" + wm_class + "\", \"" + wm_class + "\"\n")
      << prop.err;
  galvero.Signal(SIGTERM);
  galvero.Wait(10000);
}

// The moved vgaterm finds its recorder module in the installation's library folder.
TEST_F(InstalledTree, MovedVgatermRecordsThroughItsModule) {
  support::ScratchDir dir("record");
  const support::Result r = support::Run({.argv = {Installed("vgaterm"), "--headless", "--pace",
                                                   "--record", "x.mkv", "--", "/bin/sh", "-c",
                                                   "sleep 0.3"},
                                          .cwd = dir.path(),
                                          .env = {"PATH=/usr/bin:/bin"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err.rfind("vgaterm: recorded x.mkv: ", 0), 0u) << r.err;
  EXPECT_EQ(support::ReadFile(dir / "x.mkv").substr(0, 4), "\x1A\x45\xDF\xA3") << "not Matroska";
}

// ---- The galvero package's tree, without the recorder ---------------------------------------

class WithoutRecorder : public InstalledOnce<WithoutRecorder> {
 public:
  // The galvero package's component alone.
  static constexpr char kScratch[] = "galvero-only";
  static bool InstallInto(const support::ScratchDir& scratch, std::string& log) {
    return Install(scratch / "usr", "galvero", log);
  }

 protected:
  static std::string Vgaterm() { return *scratch_ / "usr/" GALVERO_BINDIR "/vgaterm"; }
  static std::string Root() { return *scratch_ / "usr"; }
};

// Nothing of it links FFmpeg's libraries, nor is the module there.
TEST_F(WithoutRecorder, HoldsNoRecorderAndNoProgramNeedsFfmpeg) {
  EXPECT_FALSE(fs::exists(Root() + "/" GALVERO_MODULEDIR "/vgaterm-record.so"));
  int programs = 0;
  for (const auto& e : fs::recursive_directory_iterator(Root())) {
    if (!e.is_regular_file() || e.is_symlink()) continue;
    const std::string bytes = support::ReadFile(e.path().string());
    if (bytes.rfind("\x7f" "ELF", 0) != 0) continue;
    ++programs;
    // The libraries a program needs are named in its dynamic section's strings.
    for (const char* lib : {"libavcodec", "libavformat", "libavutil", "libswscale",
                            "libswresample"}) {
      EXPECT_EQ(bytes.find(lib), std::string::npos) << e.path() << " names " << lib;
    }
  }
  EXPECT_EQ(programs, 8) << "galvero, vorn, vgaterm, galvero-pack and four helpers";
}

// A recording asked for, by Scroll Lock in the window or by --record, says which package is
// missing; the program runs on and no file is left.
TEST_F(WithoutRecorder, RecordingSaysWhichPackageToInstall) {
  support::ScratchDir dir("no-recorder");
  {
    SCOPED_TRACE("--record, headless");
    const support::Result r = support::Run({.argv = {Vgaterm(), "--headless", "--pace", "--record",
                                                     "x.mkv", "--", "/bin/sh", "-c", "sleep 0.3"},
                                            .cwd = dir.path(),
                                            .env = {"PATH=/usr/bin:/bin"}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err.rfind(std::string("vgaterm: cannot record x.mkv: ") + kNoRecorder, 0), 0u)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.mkv"));
  }
  {
    SCOPED_TRACE("Scroll Lock, in the window");
    support::Xvfb xvfb(800, 600);
    ASSERT_FALSE(xvfb.display().empty()) << "no Xvfb could be started";
    support::Process vgaterm(xvfb.OnDisplay(
        {.argv = {Vgaterm(), "--output", "window", "--", "/bin/sh", "-c",
                  "printf 'a program'; sleep 60"},
         .cwd = dir.path(),
         .env = {"HOME=" + (dir / "home"), "XDG_PICTURES_DIR=" + (dir / "pictures")},
         .unset = {"XDG_CONFIG_HOME"},
         .err_file = dir / "err.txt"}));
    std::string error;
    ASSERT_TRUE(xvfb.FocusAndPress(XDOTOOL_EXE, "Scroll_Lock", error)) << error;
    const std::string err_file = dir / "err.txt";
    const auto said = [&] { return support::ReadFile(err_file).find('\n') != std::string::npos; };
    ASSERT_TRUE(support::WaitUntil(said, 20000)) << support::ReadFile(err_file);
    const std::string err = support::ReadFile(err_file);
    EXPECT_EQ(err.rfind("vgaterm: cannot record " + (dir / "pictures/vgaterm/vgaterm-"), 0), 0u)
        << err;
    EXPECT_NE(err.find(std::string(".mp4: ") + kNoRecorder + " ("), std::string::npos) << err;
    EXPECT_FALSE(vgaterm.Ended()) << "the program runs on";
    if (fs::exists(dir / "pictures/vgaterm")) {
      EXPECT_TRUE(fs::is_empty(dir / "pictures/vgaterm"));
    }
    vgaterm.Signal(SIGTERM);
    vgaterm.Wait(10000);
  }
}

// ---- The Debian packages ----------------------------------------------------------------------

// The packages, galvero and galvero-recorder, and galvero-web where the build has the web player:
// their dependencies, their files, and lintian without errors or warnings.
TEST(DebianPackages, HaveTheirDependenciesFilesAndNoLintianFindings) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the packages are made from the normal build";
#endif
  if (std::string(DPKG_DEB_EXE).empty()) GTEST_SKIP() << "no dpkg-deb here";
  support::ScratchDir out("deb");
  const support::Result made = support::Run(
      {.argv = {CPACK_EXE, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B",
                out.path()}},
      300000);
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  std::set<std::string> debs;
  for (const auto& e : fs::directory_iterator(out.path())) {
    if (e.path().extension() == ".deb") debs.insert(e.path().filename().string());
  }
  const std::string arch = "_" GALVERO_VERSION "_amd64.deb";
  const std::string web_deb = "galvero-web_" GALVERO_VERSION "_all.deb";
  std::set<std::string> expected = {"galvero" + arch, "galvero-recorder" + arch};
  if (WEB_PLAYER_PACKAGED) expected.insert(web_deb);
  ASSERT_EQ(debs, expected) << "in " << out.path();
  const std::string galvero = out / ("galvero" + arch);
  const std::string recorder = out / ("galvero-recorder" + arch);
  const std::string web = out / web_deb;
  // A field of the package's control file, or (no name) the whole of it.
  auto field = [](const std::string& deb, const std::string& name) {
    std::vector<std::string> argv = {DPKG_DEB_EXE, "-f", deb};
    if (!name.empty()) argv.push_back(name);
    return support::Run({.argv = argv}).out;
  };

  // The libraries dpkg-shlibdeps found, and the fonts vgaterm reads at run time: the ROM font,
  // or the console font it falls back to; FFmpeg only through the recommended recorder.
  const std::string depends = field(galvero, "Depends");
  for (const char* lib : {"libc6", "libsdl2-2.0-0", "libopenmpt0", "libgif7", "libfreetype6",
                          "fonts-pc | console-data", "libimagequant0"}) {
    EXPECT_NE(depends.find(lib), std::string::npos) << lib << " in " << depends;
  }
  EXPECT_EQ(depends.find("libav"), std::string::npos) << depends;
  EXPECT_EQ(depends.find("libsw"), std::string::npos) << depends;
  EXPECT_EQ(field(galvero, "Recommends"), "galvero-recorder\n");
  EXPECT_EQ(field(galvero, "Suggests"), "galvero-web\n");
  const std::string recorder_depends = field(recorder, "Depends");
  EXPECT_EQ(recorder_depends.rfind("galvero (= " GALVERO_VERSION "), ", 0), 0u)
      << recorder_depends;
  for (const char* lib : {"libavcodec59", "libavformat59", "libavutil57", "libswresample4"}) {
    EXPECT_NE(recorder_depends.find(lib), std::string::npos) << lib << " in " << recorder_depends;
  }
  for (const std::string& deb : {galvero, recorder}) {
    EXPECT_EQ(field(deb, "").find("Homepage:"), std::string::npos) << deb << ": no made-up one";
  }

  const std::string files = support::Run({.argv = {DPKG_DEB_EXE, "-c", galvero}}).out;
  for (const char* path : {"./usr/bin/galvero", "./usr/bin/vgaterm", "./usr/bin/galvero-pack",
                           "./usr/share/man/man1/galvero-pack.1.gz", "./usr/libexec/galvero/dmp",
                           "./usr/share/man/man6/galvero.6.gz", "./usr/share/doc/galvero/copyright",
                           "./usr/share/doc/galvero/changelog.gz",
                           "./usr/share/doc/galvero/keys.md",
                           "./usr/share/applications/galvero.desktop",
                           "./usr/share/metainfo/org.galvero.galvero.metainfo.xml",
                           "./usr/share/icons/hicolor/48x48/apps/galvero.png",
                           "./usr/share/icons/hicolor/scalable/apps/galvero.svg",
                           "./usr/share/galvero/demo-pack/vornuse.cfg",
                           "./usr/libexec/galvero/vorn -> ../../bin/vorn"}) {
    EXPECT_NE(files.find(std::string(path) + "\n"), std::string::npos) << path;
  }
  EXPECT_EQ(files.find("vgaterm-record"), std::string::npos);
  EXPECT_EQ(files.find("/test_"), std::string::npos);
  EXPECT_EQ(files.find("/bench_"), std::string::npos);
  const std::string recorder_files = support::Run({.argv = {DPKG_DEB_EXE, "-c", recorder}}).out;
  for (const char* path : {"./usr/" GALVERO_MODULEDIR "/vgaterm-record.so",
                           "./usr/share/doc/galvero-recorder/copyright",
                           "./usr/share/doc/galvero-recorder/changelog.gz"}) {
    EXPECT_NE(recorder_files.find(std::string(path) + "\n"), std::string::npos) << path;
  }
  EXPECT_EQ(recorder_files.find("./usr/bin"), std::string::npos) << recorder_files;
  EXPECT_EQ(files.find("/galvero/web/"), std::string::npos) << "the player is galvero-web's";
  std::vector<std::string> debs_linted = {galvero, recorder};
  if (WEB_PLAYER_PACKAGED) {
    // The same files on every architecture, readable, nothing else but its documents.
    EXPECT_EQ(field(web, "Architecture"), "all\n");
    EXPECT_EQ(field(web, "Depends"), "galvero (= " GALVERO_VERSION ")\n");
    const std::string web_files = support::Run({.argv = {DPKG_DEB_EXE, "-c", web}}).out;
    for (const char* path : {"./usr/share/galvero/web/index.html",
                             "./usr/share/galvero/web/galvero.wasm",
                             "./usr/share/doc/galvero-web/copyright",
                             "./usr/share/doc/galvero-web/changelog.gz"}) {
      EXPECT_NE(web_files.find(std::string(path) + "\n"), std::string::npos) << path;
    }
    for (const std::string& line : support::Lines(web_files)) {
      if (line[0] != '-') continue;
      EXPECT_EQ(line.rfind("-rw-r--r-- ", 0), 0u) << line;
      EXPECT_TRUE(line.find("./usr/share/galvero/web/") != std::string::npos ||
                  line.find("./usr/share/doc/galvero-web/") != std::string::npos)
          << line;
    }
    debs_linted.push_back(web);
  }

  if (std::string(LINTIAN_EXE).empty()) GTEST_SKIP() << "no lintian here";
  std::vector<std::string> lint_argv = {LINTIAN_EXE, "--tag-display-limit", "0"};
  lint_argv.insert(lint_argv.end(), debs_linted.begin(), debs_linted.end());
  const support::Result lint = support::Run({.argv = lint_argv}, 300000);
  RecordProperty("lintian", lint.out);
  for (const std::string& line : support::Lines(lint.out)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
  }
  EXPECT_GE(lint.exit_code, 0) << lint.err;
}

}  // namespace
