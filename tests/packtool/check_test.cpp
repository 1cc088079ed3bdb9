// galvero-pack check through the program: the demo pack runs as intended, and each way a copy
// of it is broken gives its one line and the exit code that says whether the pack still runs.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// Pillow's pictures, made once.
const std::string& Images() {
  static support::ScratchDir* dir = [] {
    auto* d = new support::ScratchDir("packcheck-images");
    const support::Result r = support::Run({.argv = {PYTHON3_EXE, IMAGES_PY, "fixtures", d->path()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return d;
  }();
  return dir->path();
}

struct Checked {
  int exit_code = -1;
  std::vector<std::string> findings;  // every line but the summary
  std::string summary;
};

Checked Check(const std::string& pack, const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv = {GALVERO_PACK_EXE, "check"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(pack);
  const support::Result r = support::Run({.argv = argv});
  EXPECT_EQ(r.err, "");
  Checked c;
  c.exit_code = r.exit_code;
  c.findings = support::Lines(r.out);
  if (!c.findings.empty()) {
    c.summary = c.findings.back();
    c.findings.pop_back();
  }
  return c;
}

TEST(PackCheck, TheDemoPackRunsAsIntended) {
  const Checked c = Check(DEMO_PACK_DIR);
  EXPECT_EQ(c.exit_code, 0);
  EXPECT_EQ(c.findings, std::vector<std::string>{});
  EXPECT_EQ(c.summary, std::string(DEMO_PACK_DIR) +
                           ": 64 of the 64 files the menus use found; 0 errors, 0 warnings: the "
                           "pack runs as intended");

  // Told to, it says what each file is.
  const Checked v = Check(DEMO_PACK_DIR, {"-v"});
  EXPECT_EQ(v.exit_code, 0);
  ASSERT_EQ(v.findings.size(), 64u);
  EXPECT_EQ(v.findings[0].rfind("MENUFILE\\MENU.VRN: ok: menufile/menu.vrn, a 320x200 picture of ",
                                0),
            0u)
      << v.findings[0];
  EXPECT_EQ(v.findings[63], "VORNAPP\\VORN.VRN: ok: vornapp/VORN.VRN, a DOS program, run as the "
                            "installation's vorn");
  for (const std::string& line : v.findings) EXPECT_NE(line.find(": ok: "), std::string::npos);
}

// A copy of the demo pack in `pack`, with `outside` beside it, changed.
using Change = std::function<void(const std::string& pack, const std::string& outside)>;

struct Case {
  const char* what;
  Change change;
  int exit_code;
  std::vector<std::string> findings;  // "@" stands for the scratch folder
};

void Copy(const std::string& from, const std::string& to) {
  fs::remove(to);
  fs::copy_file(from, to);
}

TEST(PackCheck, EachBreakageGivesItsLineAndExitCode) {
  const std::string images = Images();
  const Case cases[] = {
      {"a missing picture",
       [](const std::string& p, const std::string&) { fs::remove(p + "/menufile/vorn2.vrn"); },
       1,
       {"MENUFILE\\VORN2.VRN: error: missing: opening picture 2; galvero ends with runtime "
        "error 2 where it is shown"}},
      {"a PNG as MENU.VRN",
       [&](const std::string& p, const std::string&) {
         fs::remove(p + "/menufile/menu.vrn");
         Copy(images + "/png.png", p + "/menufile/MENU.VRN");
       },
       1,
       {"MENUFILE\\MENU.VRN: error: a PNG image, not a PCX picture: the menu decodes its bytes "
        "as pixels (make one with galvero-pack picture)"}},
      {"a 640x480 PCX",
       [&](const std::string& p, const std::string&) {
         Copy(images + "/pcx8-640x480.pcx", p + "/menufile/gifs.vrn");
       },
       1,
       {"MENUFILE\\GIFS.VRN: error: 640x480, not 320x200: the menu shows its top-left 320x200 "
        "part (make one with galvero-pack picture)"}},
      {"a 160x100 PCX",
       [&](const std::string& p, const std::string&) {
         Copy(images + "/pcx8-160x100.pcx", p + "/menufile/ss-7.vrn");
       },
       1,
       {"MENUFILE\\SS-7.VRN: error: 160x100, not 320x200: the menu shows it in the top-left "
        "corner (make one with galvero-pack picture)"}},
      {"a 24-bit PCX",
       [&](const std::string& p, const std::string&) {
         Copy(images + "/pcx24.pcx", p + "/menufile/music.vrn");
       },
       1,
       {"MENUFILE\\MUSIC.VRN: error: a 24-bit PCX (3 planes of 8 bits), not one of 8 bits a "
        "pixel with a palette: the menu shows stripes (make one with galvero-pack picture)"}},
      {"a PCX longer than the menu reads",
       [&](const std::string& p, const std::string&) {
         Copy(images + "/pcx8-noise.pcx", p + "/menufile/vornd1.vrn");
       },
       1,
       {"MENUFILE\\VORND1.VRN: error: " +
        std::to_string(fs::file_size(images + "/pcx8-noise.pcx")).insert(2, ",") +
        " bytes, more than the 65,000 the menu reads: its colours come from the wrong place"}},
      {"another encoder's 320x200 PCX",
       [&](const std::string& p, const std::string&) {
         Copy(images + "/pcx8.pcx", p + "/menufile/ansi.vrn");
       },
       0,
       {}},
      {"a GIF cut short",
       [](const std::string& p, const std::string&) {
         const std::string gif = p + "/gifs/nimbus.gif";
         fs::resize_file(gif, fs::file_size(gif) / 2);
       },
       1,
       {"GIFS\\NIMBUS.GIF: error: the viewer cannot show it: cut short"}},
      {"a text file as a module",
       [](const std::string& p, const std::string&) {
         support::WriteFile(p + "/music/cascade.mod", "not a module\n");
       },
       1,
       {"MUSIC\\CASCADE.MOD: error: the player cannot play it: not a module libopenmpt can "
        "play"}},
      {"a case twin beside the name the menu uses",
       [](const std::string& p, const std::string&) {
         Copy(p + "/menufile/vorn1.vrn", p + "/menufile/MENU.VRN");
       },
       0,
       {"MENUFILE\\MENU.VRN: warning: menu.vrn and MENU.VRN differ only in case: the menus "
        "open menufile/menu.vrn"}},
      {"case twins, neither the name the menu uses",
       [](const std::string& p, const std::string&) {
         fs::rename(p + "/menufile/menu.vrn", p + "/menufile/Menu.vrn");
         Copy(p + "/menufile/vorn1.vrn", p + "/menufile/MENU.VRN");
       },
       0,
       {"MENUFILE\\MENU.VRN: warning: MENU.VRN and Menu.vrn differ only in case: the menus "
        "open menufile/MENU.VRN"}},
      {"a link within the pack",
       [](const std::string& p, const std::string&) {
         fs::remove(p + "/gifs/willow.gif");
         fs::create_symlink("nimbus.gif", p + "/gifs/willow.gif");
       },
       0,
       {}},
      {"a link out of the pack",
       [](const std::string& p, const std::string& outside) {
         Copy(p + "/gifs/willow.gif", outside + "/willow.gif");
         fs::remove(p + "/gifs/willow.gif");
         fs::create_symlink(outside + "/willow.gif", p + "/gifs/willow.gif");
       },
       1,
       {"GIFS\\WILLOW.GIF: error: gifs/willow.gif is a link out of the pack (to @/outside/willow.gif): "
        "a pack must hold its own files"}},
      {"a folder linked from outside the pack",
       [](const std::string& p, const std::string& outside) {
         fs::rename(p + "/menufile", outside + "/menufile");
         fs::create_symlink(outside + "/menufile", p + "/menufile");
       },
       1,
       {"MENUFILE: error: menufile is a link out of the pack (to @/outside/menufile): a pack must hold "
        "its own files"}},
      {"a FIFO as a module",
       [](const std::string& p, const std::string&) {
         fs::remove(p + "/music/ferrous.mod");
         ASSERT_EQ(::mkfifo((p + "/music/ferrous.mod").c_str(), 0644), 0);
       },
       1,
       {"MUSIC\\FERROUS.MOD: error: music/ferrous.mod is a FIFO: a pack holds only files and "
        "folders, and the programs refuse it without opening it"}},
      {"a FIFO elsewhere",
       [](const std::string& p, const std::string&) {
         ASSERT_EQ(::mkfifo((p + "/ansi/pipe").c_str(), 0644), 0);
       },
       1,
       {"ansi/pipe: error: a FIFO: a pack holds only files and folders, and the programs refuse "
        "it without opening it"}},
      {"a one-line vornuse.cfg",
       [](const std::string& p, const std::string&) {
         support::WriteFile(p + "/vornuse.cfg", "2\r\n");
       },
       0,
       {"VORNUSE.CFG: warning: one line: the player's rate (line 2) is missing, so it plays at "
        "its default 44100 Hz"}},
      {"a settings line that makes a command too long",
       [](const std::string& p, const std::string&) {
         // 124 characters with the longest module name, lodestar.s3m; 123 with the others.
         support::WriteFile(p + "/vornuse.cfg", "2" + std::string(96, ' ') + "\r\n44100\r\n");
       },
       1,
       {"MUSIC\\LODESTAR.S3M: error: the music menu's command for it, with VORNUSE.CFG's lines, "
        "is too long (123 characters reach the interpreter): the player gets the name "
        "lodestar.s3"}},
      {"a missing DOS program",
       [](const std::string& p, const std::string&) { fs::remove(p + "/music/DMP.EXE"); },
       1,
       {"MUSIC\\DMP.EXE: error: missing: the music menu's player; the interpreter says Bad "
        "command or file name"}},
      {"the player as DMP.COM, as the interpreter finds it too",
       [](const std::string& p, const std::string&) {
         fs::rename(p + "/music/DMP.EXE", p + "/music/dmp.com");
       },
       0,
       {}},
      {"a native program in a DOS program's place",
       [](const std::string& p, const std::string&) {
         support::WriteFile(p + "/gifs/2SHOW.EXE", "#!/bin/sh\n");
         fs::permissions(p + "/gifs/2SHOW.EXE", fs::perms::owner_exec, fs::perm_options::add);
       },
       1,
       {"GIFS\\2SHOW.EXE: error: gifs/2SHOW.EXE is not a DOS program (it does not begin with "
        "MZ): the interpreter does not run it, and says Bad command or file name"}},
      {"a missing folder",
       [](const std::string& p, const std::string&) { fs::remove_all(p + "/gifs"); },
       1,
       {"GIFS: error: missing: the folder of the gallery; its cd fails and the closing cd.. "
        "leaves the pack, where galvero ends with runtime error 3"}},
      {"an art line past 255 characters",
       [](const std::string& p, const std::string&) {
         support::WriteFile(p + "/ansi/cobble.ans",
                            "one\r\ntwo\r\n" + std::string(300, 'x') + "\r\nfour\r\n");
       },
       0,
       {"ANSI\\COBBLE.ANS: warning: line 3 is longer than 255 characters: the art viewer cuts "
        "it there"}},
      {"a read-only scratch file left in the art folder",
       [](const std::string& p, const std::string&) {
         support::WriteFile(p + "/ansi/TEMP", "left\r\n");
         fs::permissions(p + "/ansi/TEMP", fs::perms::owner_read | fs::perms::group_read |
                                               fs::perms::others_read);
       },
       1,
       {"ANSI\\TEMP: error: ansi/TEMP is read-only: the art viewer may not write its scratch "
        "file there, and galvero ends with runtime error 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir("packcheck");
    const std::string pack = dir / "pack", outside = dir / "outside";
    fs::copy(DEMO_PACK_DIR, pack, fs::copy_options::recursive);
    fs::create_directory(outside);
    c.change(pack, outside);
    std::vector<std::string> expected;
    for (std::string line : c.findings) {
      for (std::size_t at; (at = line.find('@')) != std::string::npos;) {
        line.replace(at, 1, dir.path());
      }
      expected.push_back(line);
    }
    const Checked got = Check(pack);
    EXPECT_EQ(got.exit_code, c.exit_code);
    EXPECT_EQ(got.findings, expected);
    EXPECT_EQ(got.summary.rfind(pack + ": ", 0), 0u) << got.summary;
    const std::string verdict = c.exit_code == 0 ? "the pack runs as intended"
                                                 : "the pack cannot run as intended";
    EXPECT_EQ(got.summary.substr(got.summary.size() - verdict.size()), verdict) << got.summary;
  }
}

TEST(PackCheck, NoPackThereIsOneLineOnStandardError) {
  support::ScratchDir dir("packcheck");
  const support::Result r =
      support::Run({.argv = {GALVERO_PACK_EXE, "check", dir / "nowhere"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "galvero-pack: " + dir / "nowhere" + ": No such file or directory\n");
}

}  // namespace
