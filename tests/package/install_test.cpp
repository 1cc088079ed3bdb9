// The installed tree as a user gets it: installed into a scratch prefix, then moved, and run from
// there with no build folder on PATH; and the Debian package made of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "project.h"
#include "tests/pack/every_entry.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// The programs a user runs, and those only the installation runs.
const std::vector<std::string> kPrograms = {"galvero", "galvero-pack", "vgaterm", "vorn"};
const std::vector<std::string> kHelpers = {"2show", "dmp", "doscmd", "vga-testcard"};

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class InstalledTree : public ::testing::Test {
 protected:
  // One installation for the suite, moved away from where it was installed.
  static void SetUpTestSuite() {
    scratch_ = new support::ScratchDir("installed");
    const support::Result r = support::Run(
        {.argv = {CMAKE_EXE, "--install", BUILD_DIR, "--prefix", *scratch_ / "prefix", "--strip"}},
        120000);
    install_log_ = r.out + r.err;
    installed_ = r.exit_code == 0;
    if (installed_) fs::rename(*scratch_ / "prefix", *scratch_ / "moved");
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << install_log_; }

  static std::string Moved(const std::string& rel) { return *scratch_ / ("moved/" + rel); }
  // Where each program is installed.
  static std::string Installed(const std::string& name) {
    const bool user = std::find(kPrograms.begin(), kPrograms.end(), name) != kPrograms.end();
    return Moved((user ? GALVERO_BINDIR "/" : GALVERO_LIBEXECDIR "/") + name);
  }

  static support::ScratchDir* scratch_;
  static bool installed_;
  static std::string install_log_;
};

support::ScratchDir* InstalledTree::scratch_ = nullptr;
bool InstalledTree::installed_ = false;
std::string InstalledTree::install_log_;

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
                          "share/galvero/demo-pack/vornuse.cfg"}) {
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

// ---- The Debian package -----------------------------------------------------------------------

TEST(DebianPackage, HasItsDependenciesFilesAndNoLintianErrors) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the package is made from the normal build";
#endif
  if (std::string(DPKG_DEB_EXE).empty()) GTEST_SKIP() << "no dpkg-deb here";
  support::ScratchDir out("deb");
  const support::Result made = support::Run(
      {.argv = {CPACK_EXE, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B",
                out.path()}},
      300000);
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  std::string deb;
  for (const auto& e : fs::directory_iterator(out.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("galvero_" GALVERO_VERSION "_", 0) == 0 && e.path().extension() == ".deb") {
      deb = e.path().string();
    }
  }
  ASSERT_FALSE(deb.empty()) << "no galvero_" GALVERO_VERSION "_ARCH.deb in " << out.path();

  const support::Result depends = support::Run({.argv = {DPKG_DEB_EXE, "-f", deb, "Depends"}});
  // The libraries dpkg-shlibdeps found, and the fonts vgaterm reads at run time: the ROM font,
  // or the console font it falls back to.
  for (const char* lib : {"libc6", "libsdl2-2.0-0", "libopenmpt0", "libgif7", "libfreetype6",
                          "fonts-pc | console-data", "libavcodec59", "libimagequant0"}) {
    EXPECT_NE(depends.out.find(lib), std::string::npos) << lib << " in " << depends.out;
  }
  const support::Result files = support::Run({.argv = {DPKG_DEB_EXE, "-c", deb}});
  for (const char* path : {"./usr/bin/galvero", "./usr/bin/vgaterm", "./usr/bin/galvero-pack",
                           "./usr/share/man/man1/galvero-pack.1.gz", "./usr/libexec/galvero/dmp",
                           "./usr/share/man/man6/galvero.6.gz", "./usr/share/doc/galvero/copyright",
                           "./usr/share/doc/galvero/changelog.gz",
                           "./usr/share/applications/galvero.desktop",
                           "./usr/share/galvero/demo-pack/vornuse.cfg",
                           "./usr/" GALVERO_MODULEDIR "/vgaterm-record.so",
                           "./usr/libexec/galvero/vorn -> ../../bin/vorn"}) {
    EXPECT_NE(files.out.find(std::string(path) + "\n"), std::string::npos) << path;
  }
  EXPECT_EQ(files.out.find("/test_"), std::string::npos);
  EXPECT_EQ(files.out.find("/bench_"), std::string::npos);

  if (std::string(LINTIAN_EXE).empty()) GTEST_SKIP() << "no lintian here";
  const support::Result lint = support::Run({.argv = {LINTIAN_EXE, "--no-tag-display-limit", deb}},
                                            300000);
  RecordProperty("lintian", lint.out);
  for (const std::string& line : support::Lines(lint.out)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  }
  EXPECT_GE(lint.exit_code, 0) << lint.err;
}

}  // namespace
