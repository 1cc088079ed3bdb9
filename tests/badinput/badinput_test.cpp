// Bad input through the real programs: each case damages a pack written by make_pack.py (or the
// environment, or the run itself) and checks what the user is left with, and that the pack is
// whole afterwards. docs/bad-input.md is the table these cases follow.
#include <regex>

#include "tests/badinput/badinput.h"
#include "tests/support/modules.h"

namespace {

using namespace badinput;

// ---- Pictures ------------------------------------------------------------------------------

std::string Le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string WithSize(std::string pic, int xmin, int ymin, int xmax, int ymax) {
  pic.replace(4, 8, Le16(xmin) + Le16(ymin) + Le16(xmax) + Le16(ymax));
  return pic;
}

std::string Noise(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// What the screen shows after the damaged picture: anything within the screen, all black, or
// the picture's colour on the top row only (its first row took all the pixel data).
enum class Shows { kAnything, kBlack, kTopRowOnly };

struct PictureCase {
  const char* name;
  std::string (*make)(const std::string& good);
  Shows shows;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class DamagedMenuPicture : public BadInput, public ::testing::WithParamInterface<PictureCase> {};

// The menu goes on with whatever the bytes decode to, within the screen; the file is untouched.
TEST_P(DamagedMenuPicture, IsDrawnWithinTheScreenAndTheMenuGoesOn) {
  const std::string path = P("menufile/menu.vrn");
  const std::string bad = GetParam().make(ReadFile(path));
  WriteFile(path, bad);
  std::string script = kToMainMenu;
  script += "shot " + O("menu.png") + "\n";
  script += kEnd;
  EXPECT_EQ(Run(script), 0) << Err();
  EXPECT_EQ(ReadFile(path), bad);
  support::Image shot;
  ASSERT_TRUE(support::ReadPng(O("menu.png"), shot));
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 200);
  if (GetParam().shows == Shows::kAnything) return;
  // make_pack.py's menu picture is colour 1, (200, 40, 40), shown through the 6-bit DAC.
  constexpr std::uint32_t kMenuColour = 0xCB2828;
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      const bool top = y == 0 && GetParam().shows == Shows::kTopRowOnly;
      ASSERT_EQ(shot.Rgb(x, y), top ? kMenuColour : 0u) << "pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DamagedMenuPicture,
    ::testing::Values(
        PictureCase{"Truncated", [](const std::string& g) { return g.substr(0, g.size() / 2); },
                    Shows::kAnything},
        PictureCase{"HeaderOnly", [](const std::string& g) { return g.substr(0, 128); },
                    Shows::kBlack},
        PictureCase{"Empty", [](const std::string&) { return std::string(); }, Shows::kBlack},
        PictureCase{"HugeSize",
                    [](const std::string& g) { return WithSize(g, 0, 0, 0xFFFF, 0xFFFF); },
                    Shows::kTopRowOnly},
        PictureCase{"InvertedSize",
                    [](const std::string& g) { return WithSize(g, 300, 150, 10, 20); },
                    Shows::kBlack},
        PictureCase{"TenMegabytesOfNoise",
                    [](const std::string& g) { return g.substr(0, 128) + Noise(10 << 20); },
                    Shows::kAnything}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A directory where a file should be ----------------------------------------------------

struct DirectoryCase {
  const char* name;
  const char* path;    // made a directory
  const char* script;  // after the main menu
};
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class DirectoryInPlace : public BadInput, public ::testing::WithParamInterface<DirectoryCase> {};

// DOS cannot open a directory as a file either: access denied, runtime error 5, at once.
TEST_P(DirectoryInPlace, EndsWithRuntimeError5) {
  const std::string path = P(GetParam().path);
  fs::remove(path);
  fs::create_directory(path);
  WriteFile(path + "/keep", "x");
  std::string script = GetParam().path == std::string("menufile/menu.vrn") ? "mode 19\nkey esc\n"
                                                                           : kToMainMenu;
  script += GetParam().script;
  ASSERT_EQ(Run(script), 5) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "Runtime error 005 at ")) << ReadFile(O("last.txt"));
  EXPECT_EQ(ReadFile(path + "/keep"), "x");
}

INSTANTIATE_TEST_SUITE_P(
    Files, DirectoryInPlace,
    ::testing::Values(DirectoryCase{"Picture", "menufile/menu.vrn", ""},
                      DirectoryCase{"ArtFile", "ansi/thistle.ans", kToArtWindow},
                      DirectoryCase{"ScratchFile", "ansi/temp", kToArtWindow},
                      DirectoryCase{"Settings", "vornuse.cfg", "key 3\nquiet 1\nkey 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A missing file -------------------------------------------------------------------------

struct MissingCase {
  const char* name;
  const char* path;      // removed
  const char* script;    // after the main menu
  const char* dos_name;  // as galvero opens it
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingFile : public BadInput, public ::testing::WithParamInterface<MissingCase> {};

// The screen has the DOS line alone, as the original printed it; vgaterm's report on standard
// error names the file, which the platform handed over.
TEST_P(MissingFile, EndsWithRuntimeError2AndVgatermNamesTheFile) {
  const MissingCase& c = GetParam();
  fs::remove(P(c.path));
  ASSERT_EQ(Run(std::string(kToMainMenu) + c.script), 2) << Err();
  const std::vector<std::string> rows = Rows("last.txt");
  int lines = 0;
  for (const std::string& row : rows) {
    if (row.find("Runtime error") == std::string::npos) continue;
    ++lines;
    EXPECT_TRUE(std::regex_match(row, std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
        << row;
  }
  EXPECT_EQ(lines, 1) << ReadFile(O("last.txt"));
  EXPECT_EQ(ReadFile(O("last.txt")).find(c.dos_name), std::string::npos) << "not on the screen";
  EXPECT_NE(Err().find(std::string("vgaterm: the file the program failed on: ") + c.dos_name +
                       "\nRuntime error 002 at "),
            std::string::npos)
      << Err();
}

INSTANTIATE_TEST_SUITE_P(
    Files, MissingFile,
    ::testing::Values(MissingCase{"Picture", "menufile/gifs.vrn", "key 2\n", "menufile\\gifs.vrn"},
                      MissingCase{"ArtFile", "ansi/thistle.ans", kToArtWindow, "thistle.ans"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Art -----------------------------------------------------------------------------------

struct ArtCase {
  const char* name;
  std::string art;
  std::vector<std::string> rows;  // the first window's top rows; the rest are empty
};
void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.name; }

class DamagedArt : public BadInput, public ::testing::WithParamInterface<ArtCase> {};

TEST_P(DamagedArt, IsShownAsTextLinesAndTheViewerGoesOn) {
  WriteFile(P("ansi/thistle.ans"), GetParam().art);
  std::string script = kToMainMenu;
  script += kToArtWindow + Dump("art.txt");
  script += "key down\nquiet 1\nkey up\nquiet 1\nkey esc\nquiet 1\nkey 3\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  std::vector<std::string> expected = GetParam().rows;
  expected.resize(25);
  EXPECT_EQ(Rows("art.txt"), expected);
  EXPECT_EQ(ReadFile(P("ansi/thistle.ans")), GetParam().art);
  ExpectPackWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Art, DamagedArt,
    ::testing::Values(
        // Lines 1 and 3 are cut to 255 characters, four rows each; the 23 lines and the empty
        // line after the command scroll the screen up 6 rows, leaving line 3's last three rows.
        // A NUL is a blank cell.
        ArtCase{"NulBytesAndLongLines",
                std::string("A\0B", 3) + std::string(100000, '\0') + "\r\nsecond\r\n" +
                    std::string(100000, 'x') + "\r\nfourth",
                {std::string(80, 'x'), std::string(80, 'x'), std::string(15, 'x'), "fourth"}},
        ArtCase{"Empty", "", {}},
        // Ctrl-Z ends the art: what follows it is never shown.
        ArtCase{"CtrlZ", "shown\r\n\x1a" "hidden\r\n", {"shown"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Player settings -------------------------------------------------------------------------

struct SettingsCase {
  const char* name;
  std::string cfg;
  std::string args;  // what the player stand-in records, one argument a line
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class Settings : public BadInput, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(Settings, ReachThePlayerAsTextCutAt123Characters) {
  WriteFile(P("vornuse.cfg"), GetParam().cfg);
  std::string script = kToMainMenu;
  script += "key 3\nquiet 1\nkey 2\nquiet 1\nkey e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_EQ(ReadFile(P("music/args.txt")), GetParam().args);
  EXPECT_EQ(ReadFile(P("vornuse.cfg")), GetParam().cfg);
}

INSTANTIATE_TEST_SUITE_P(
    Cfg, Settings,
    ::testing::Values(
        // "dmp -s22050 -c" is 14 characters: 109 of the 1,000 reach the player, not the name.
        SettingsCase{"LongLineOne", std::string(1000, '1') + "\r\n22050\r\n",
                     "-s22050\n-c" + std::string(109, '1') + "\n"},
        SettingsCase{"LongLineTwo", "16\r\n" + std::string(1000, '2') + "\r\n",
                     "-s" + std::string(117, '2') + "\n"},
        // Ctrl-Z ends the file; other bytes pass as they are.
        SettingsCase{"Binary", "\xff\xfe\x1b[2J\x07\r\n\x80\x1a" "22050\r\n",
                     "-s\x80\n-c\xff\xfe\x1b[2J\x07\nlodestar.s3m\n"},
        SettingsCase{"Empty", "", "-s\n-c\nlodestar.s3m\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- COMSPEC -------------------------------------------------------------------------------

TEST_F(BadInput, ComspecUnsetIsVgatermsInterpreter) {
  std::string script = kToMainMenu;
  script += "key 4\nmode 3\nquiet 2\n" + Dump("page1.txt");
  script += "key space space space space space\nquiet 1\n";
  script += kEnd;
  RunOptions o;
  o.drop = {"COMSPEC"};
  ASSERT_EQ(Run(script, o), 0) << Err();
  std::vector<std::string> page1 = Rows("page1.txt");
  ASSERT_EQ(page1.size(), 25u);
  EXPECT_EQ(page1[16], "VORN a KEY for MORE");
  ExpectPackWhole();
}

struct ComspecCase {
  const char* name;
  std::string (*make)(const std::string& pack);  // the value, given the pack's path
};
void PrintTo(const ComspecCase& c, std::ostream* os) { *os << c.name; }

class BadComspec : public BadInput, public ::testing::WithParamInterface<ComspecCase> {};

// Every command reports the interpreter; the art viewer then looks for its file in the root,
// where it is not: runtime error 2. The pack is as it was.
TEST_P(BadComspec, EachCommandSaysSoAndThePackIsUntouched) {
  RunOptions o;
  o.env = {"COMSPEC=" + GetParam().make(pack_)};
  std::string script = kToMainMenu;
  script += kToArtWindow;
  ASSERT_EQ(Run(script, o), 2) << Err();
  std::vector<std::string> rows = Rows("last.txt");
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Could not execute COMMAND.COM");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2].substr(0, 21), "Runtime error 002 at ");
  ExpectPackWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Env, BadComspec,
    ::testing::Values(
        ComspecCase{"Empty", [](const std::string&) { return std::string(); }},
        ComspecCase{"MissingFile",
                    [](const std::string& pack) { return pack + "/no-such-interpreter"; }},
        ComspecCase{"Directory", [](const std::string& pack) { return pack + "/gifs"; }},
        ComspecCase{"NotExecutable",
                    [](const std::string& pack) {
                      const std::string p = pack + "/interp";
                      fs::copy_file(DOSCMD_EXE, p);
                      fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
                      return p;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Packs that cannot be written ----------------------------------------------------------

// Whether `uid` may run `exe`: the path's directories are open to it.
bool CanReach(int uid, const std::string& exe) {
  support::Child child(false, [&] {
    const bool ok = ::setgid(static_cast<gid_t>(uid)) == 0 &&
                    ::setuid(static_cast<uid_t>(uid)) == 0 && ::access(exe.c_str(), X_OK) == 0;
    ::_exit(ok ? 0 : 1);
  });
  return child.Finish().exit_code == 0;
}

struct ReadOnlyCase {
  const char* name;
  bool whole_pack;  // else only ansi
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnly : public BadInput, public ::testing::WithParamInterface<ReadOnlyCase> {};

// The pictures still show (they are opened for reading); the scratch file cannot be created:
// runtime error 5, and nothing in the pack has changed.
TEST_P(ReadOnly, ArtEndsWithRuntimeError5AndThePackIsAsItWas) {
  const bool root = ::geteuid() == 0;
  for (const auto& e : fs::recursive_directory_iterator(pack_)) {
    if (!e.is_directory()) continue;
    const bool writable = !GetParam().whole_pack && e.path().filename() != "ansi";
    fs::permissions(e.path(), writable ? fs::perms::all : fs::perms(0555));
  }
  fs::permissions(pack_, GetParam().whole_pack ? fs::perms(0555) : fs::perms::all);
  RunOptions o;
  if (root) {
    // Root writes anywhere; the pack's user may not. That user may not reach the build tree
    // either, so the programs run from copies beside the pack.
    o.uid = kNobody;
    o.bin = dir_ / "bin";
    fs::create_directory(o.bin);
    for (const char* exe : {VGATERM_EXE, GALVERO_EXE, DOSCMD_EXE}) {
      fs::copy_file(exe, o.bin + "/" + fs::path(exe).filename().string());
    }
    if (!CanReach(kNobody, o.bin + "/vgaterm")) {
      GTEST_SKIP() << "user " << kNobody << " cannot reach " << o.bin
                   << " (a temporary directory closed to others?)";
    }
  }
  std::string script = kToMainMenu;
  script += "key 4\nmode 3\nquiet 2\nkey space space space space space space\nquiet 1\n";
  script += kToArtWindow;
  const int code = Run(script, o);
  fs::permissions(pack_, fs::perms::all);
  for (const auto& e : fs::recursive_directory_iterator(pack_)) {
    if (e.is_directory()) fs::permissions(e.path(), fs::perms::all);
  }
  ASSERT_EQ(code, 5) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "Runtime error 005 at ")) << ReadFile(O("last.txt"));
  ExpectPackWhole();
}

INSTANTIATE_TEST_SUITE_P(Packs, ReadOnly,
                         ::testing::Values(ReadOnlyCase{"WholePack", true},
                                           ReadOnlyCase{"AnsiOnly", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures are only ever read, so read-only ones show, whoever runs the menu: root too, for
// whom read-only files are not written either.
TEST_F(BadInput, ReadOnlyPicturesShow) {
  for (const auto& e : fs::directory_iterator(P("menufile"))) {
    fs::permissions(e.path(), fs::perms(0444));
  }
  std::string script = kToMainMenu;
  script += "shot " + O("menu.png") + "\n";
  script += "key 2\nquiet 1\nkey e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  support::Image shot;
  ASSERT_TRUE(support::ReadPng(O("menu.png"), shot));
  EXPECT_EQ(shot.Rgb(160, 100), 0xCB2828u) << "make_pack.py's menu picture";
}

// ---- A full disk -----------------------------------------------------------------------------

TEST_F(BadInput, FullDiskAtTheScratchFileEndsWith101AndLeavesNoScratchFile) {
  const std::string ansi = P("ansi");
  const std::string art = ReadFile(ansi + "/thistle.ans");
  if (::mount("tmpfs", ansi.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); the full-disk case needs one";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{ansi};
  WriteFile(ansi + "/thistle.ans", art);
  {
    // Fill what is left, so the window's first write does not go through.
    std::FILE* f = std::fopen((ansi + "/filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(512, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  std::string script = kToMainMenu;
  script += kToArtWindow;
  ASSERT_EQ(Run(script), 101) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "Runtime error 101 at ")) << ReadFile(O("last.txt"));
  EXPECT_FALSE(Exists(ansi + "/temp"));
  EXPECT_EQ(ReadFile(ansi + "/thistle.ans"), art);
}

// ---- The outside programs ------------------------------------------------------------------

TEST_F(BadInput, TruncatedGifSaysSoAndTheGalleryGoesOn) {
  const std::string gif = P("gifs/nimbus.gif");
  const support::Result made = support::Run(
      {.argv = {PYTHON3_EXE, "-c",
                "import sys; from PIL import Image; Image.new('P', (320, 200), 3).save(sys.argv[1])",
                gif}});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string whole = ReadFile(gif);
  WriteFile(gif, whole.substr(0, whole.size() / 2));
  // On its own: one line and exit code 1.
  ASSERT_EQ(Run("quiet 1\n", {}, {TWOSHOW_EXE, "/v", "gifs/nimbus.gif"}), 1) << Err();
  EXPECT_NE(Err().find("2show: gifs/nimbus.gif: "), std::string::npos) << Err();
  // From the gallery: a key for the line, the menu picture comes back and the menu goes on.
  UseReal("2show", TWOSHOW_EXE);
  std::string script = kToMainMenu;
  script += "key 2\nquiet 1\nkey 1\nmode 3\nquiet 0.5\nkey space\nmode 19\nquiet 1\nkey e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_EQ(ReadFile(gif), whole.substr(0, whole.size() / 2));
}

TEST_F(BadInput, FileThatIsNotAModuleSaysSoAndTheMusicMenuGoesOn) {
  const std::string mod = P("music/drift.mtm");
  WriteFile(mod, "not a module at all\r\n");
  ASSERT_EQ(Run("quiet 1\n", {}, {DMP_EXE, "music/drift.mtm"}), 1) << Err();
  EXPECT_NE(Err().find("dmp: music/drift.mtm: not a module libopenmpt can play"),
            std::string::npos)
      << Err();
  UseReal("dmp", DMP_EXE);
  std::string script = kToMainMenu;
  script += "key 3\nquiet 1\nkey 1\nmode 3\nquiet 0.5\nkey space\nmode 19\nquiet 1\nkey e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_EQ(ReadFile(mod), "not a module at all\r\n");
}

// A gallery file that is not a GIF, or a module that is not one, from its menu: the program's
// line stays on the text screen (a second later it is still there) until a key, which the
// program takes, or until it has been up a few seconds; then the menu. vgaterm's standard
// error has the line, once for each time; galvero goes on and ends with 0, as the DOS menu
// did.
struct HeldLineCase {
  const char* name;
  const char* program;  // the real one in place of its stand-in
  const char* exe;
  const char* file;     // a text file put there
  const char* entry;    // its menu's key on the main menu
  const char* line;
};
void PrintTo(const HeldLineCase& c, std::ostream* os) { *os << c.name; }

class HeldFailureLine : public BadInput, public ::testing::WithParamInterface<HeldLineCase> {};

TEST_P(HeldFailureLine, StaysUntilAKeyOrAFewSecondsAndTheMenuComesBack) {
  const HeldLineCase& c = GetParam();
  UseReal(c.program, c.exe);
  WriteFile(P(c.file), "some words, no picture and no music\r\n");
  std::string script = kToMainMenu;
  script += std::string("key ") + c.entry + "\nquiet 1\nshot " + O("menu.png") + "\n";
  script += "key 1\nmode 3\nwait 1\n" + Dump("held.txt") + "shot " + O("held.png") + "\n";
  // The E is the program's: the menu would leave for the main menu with it.
  script += "key e\nmode 19\nquiet 1\nshot " + O("after-key.png") + "\n";
  script += "key 1\nmode 3\nmode 19\nquiet 1\nshot " + O("after-wait.png") + "\n";
  script += "key e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_TRUE(AnyRowStartsWith("held.txt", c.line)) << ReadFile(O("held.txt"));
  support::Image menu_shot, held, after_key, after_wait;
  ASSERT_TRUE(support::ReadPng(O("menu.png"), menu_shot));
  ASSERT_TRUE(support::ReadPng(O("held.png"), held));
  ASSERT_TRUE(support::ReadPng(O("after-key.png"), after_key));
  ASSERT_TRUE(support::ReadPng(O("after-wait.png"), after_wait));
  EXPECT_EQ(held.width, 720) << "the line is on the text screen";
  EXPECT_TRUE(after_key.rgb == menu_shot.rgb) << "the menu is back";
  EXPECT_TRUE(after_wait.rgb == menu_shot.rgb) << "the menu is back";
  const std::string line = std::string(c.line) + "\n";
  const std::size_t first = Err().find(line);
  ASSERT_NE(first, std::string::npos) << Err();
  const std::size_t second = Err().find(line, first + line.size());
  EXPECT_NE(second, std::string::npos) << Err();
  EXPECT_EQ(Err().find(line, second + line.size()), std::string::npos) << Err();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HeldFailureLine,
    ::testing::Values(HeldLineCase{"TextAsGif", "2show", TWOSHOW_EXE, "gifs/nimbus.gif", "2",
                                   "2show: nimbus.gif: not a GIF file"},
                      HeldLineCase{"TextAsModule", "dmp", DMP_EXE, "music/drift.mtm", "3",
                                   "dmp: drift.mtm: not a module libopenmpt can play"}),
    [](const auto& info) { return std::string(info.param.name); });

// No sound device (an SDL driver that cannot open). Inside vgaterm the player plays through
// vgaterm's sound device, and vgaterm says once that it has none; a player that opens SDL's
// audio itself (run here without vgaterm's device) keeps its line on the text screen until a
// key, which it takes, or until it has been up a few seconds; then the music menu.
TEST_F(BadInput, NoSoundDeviceIsSaidUntilAKeyOrAFewSecondsAndTheMusicMenuComesBack) {
  const std::string player = programs_ + "/dmp";
  fs::remove(player);
  WriteFile(player, std::string("#!/bin/sh\nunset VGATERM_SOUND\nexec ") + DMP_EXE + " \"$@\"\n");
  fs::permissions(player, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::copy_file(DEMO_PACK_DIR "/music/drift.mtm", P("music/drift.mtm"),
                fs::copy_options::overwrite_existing);
  const std::string menu = "shot " + O("menu.png") + "\n";
  std::string script = kToMainMenu;
  script += "key 3\nquiet 1\n" + menu;
  // The line holds still in text mode; the E pressed then is the player's, not the menu's.
  script += "key 1\nmode 3\nquiet 1\n" + Dump("nosound.txt") + "shot " + O("nosound.png") + "\n";
  script += "key e\nmode 19\nquiet 1\nshot " + O("after-key.png") + "\n";
  // Without a key the player ends by itself.
  script += "key 1\nmode 3\nquiet 1\nmode 19\nquiet 1\nshot " + O("after-wait.png") + "\n";
  script += "key e\nquiet 1\n";
  script += kEnd;
  RunOptions no_sound;
  no_sound.env = {"SDL_AUDIODRIVER=no-such-driver"};
  ASSERT_EQ(Run(script, no_sound), 0) << Err();
  EXPECT_TRUE(AnyRowStartsWith("nosound.txt", "dmp: drift.mtm: no audio device: "))
      << ReadFile(O("nosound.txt"));
  support::Image menu_shot, text_shot, after_key, after_wait;
  ASSERT_TRUE(support::ReadPng(O("menu.png"), menu_shot));
  ASSERT_TRUE(support::ReadPng(O("nosound.png"), text_shot));
  ASSERT_TRUE(support::ReadPng(O("after-key.png"), after_key));
  ASSERT_TRUE(support::ReadPng(O("after-wait.png"), after_wait));
  EXPECT_EQ(text_shot.width, 720) << "the line is on the text screen";
  EXPECT_TRUE(after_key.rgb == menu_shot.rgb) << "the music menu is back";
  EXPECT_TRUE(after_wait.rgb == menu_shot.rgb) << "the music menu is back";
}

// The music menu's first module a 66 KB one that libopenmpt would take about 30 GB to make:
// the player stops at its memory bound and says so on the text screen for a few seconds (or
// until a key), and the music menu comes back.
TEST_F(BadInput, ModuleThatNeedsGigabytesIsTooLargeToPlayAndTheMusicMenuComesBack) {
  UseReal("dmp", DMP_EXE);
  const std::string looping = testmodules::LoopingModule(65000);
  WriteFile(P("music/drift.mtm"), looping);
  const std::string menu = "shot " + O("menu.png") + "\n";
  std::string script = kToMainMenu;
  script += "key 3\nquiet 1\n" + menu + "key 1\nmode 3\n";
  // The load takes the player a moment (more under a sanitizer): the screen is looked at
  // through it, and then the line is up for seconds.
  constexpr int kLooks = 8;
  for (int i = 0; i < kLooks; ++i) script += "wait 0.5\n" + Dump("large" + std::to_string(i) + ".txt");
  script += "mode 19\nquiet 1\nshot " + O("after.png") + "\n";
  script += "key e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  bool said = false;
  for (int i = 0; i < kLooks; ++i)
    said = said || AnyRowStartsWith("large" + std::to_string(i) + ".txt", "dmp: drift.mtm: too large to play");
  EXPECT_TRUE(said) << ReadFile(O("large" + std::to_string(kLooks - 1) + ".txt"));
  support::Image menu_shot, after;
  ASSERT_TRUE(support::ReadPng(O("menu.png"), menu_shot));
  ASSERT_TRUE(support::ReadPng(O("after.png"), after));
  EXPECT_TRUE(after.rgb == menu_shot.rgb) << "the music menu is back";
  EXPECT_EQ(ReadFile(P("music/drift.mtm")), looping);
}

// ---- Programs ended from outside -----------------------------------------------------------

// Starts galvero, goes to the info viewer's first page and gives back vgaterm's and vorn's pids.
struct Running {
  std::unique_ptr<support::Process> vgaterm;
  pid_t vorn = 0;
};

class Interrupted : public BadInput {
 protected:
  Running StartInInfoViewer(const std::string& after) {
    std::string script = kToMainMenu;
    script += "key 4\nmode 3\nquiet 2\n" + Dump("page1.txt") + after;
    Running r;
    r.vgaterm = std::make_unique<support::Process>(Vgaterm(script, {}));
    EXPECT_TRUE(WaitUntil([&] { return Exists(O("page1.txt")); }, 30000));
    r.vorn = FindBelow(r.vgaterm->pid(), "vorn");
    EXPECT_NE(r.vorn, 0);
    EXPECT_TRUE(Exists(P("vornapp/VORN.EXE")));
    return r;
  }
};

TEST_F(Interrupted, InfoViewerKilledGetsItsNameBackAtOnce) {
  // The menu's picture comes back after the kill: then out with 5.
  Running r = StartInInfoViewer("mode 19\nquiet 1\n" + std::string(kEnd));
  ASSERT_NE(r.vorn, 0);  // kill(0) would hit the test itself
  ASSERT_EQ(::kill(r.vorn, SIGKILL), 0);
  EXPECT_EQ(r.vgaterm->Wait(30000).exit_code, 0) << Err();
  ExpectPackWhole();
}

TEST_F(Interrupted, WholeSessionKilledInTheInfoViewerIsMendedByTheNextRun) {
  Running r = StartInInfoViewer("wait 60\n");
  // Everything at once, as a power cut would: no program gets to tidy up.
  std::vector<pid_t> all = Descendants(r.vgaterm->pid());
  all.push_back(r.vgaterm->pid());
  for (pid_t pid : all) ::kill(pid, SIGKILL);
  r.vgaterm->Wait(10000);
  ASSERT_TRUE(Exists(P("vornapp/VORN.EXE")));
  ASSERT_FALSE(Exists(P("vornapp/VORN.VRN")));
  ExpectNextRunMends();
}

class WindowClosed : public Interrupted,
                     public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// vgaterm told to stop while a program that galvero started runs (the info viewer, or the real
// module player playing): every program below it ends.
TEST_P(WindowClosed, WhileAChildRunsEndsEveryProgram) {
  const auto [signal, player] = GetParam();
  std::unique_ptr<support::Process> vgaterm;
  if (player) {
    UseReal("dmp", DMP_EXE);
    fs::copy_file(DEMO_PACK_DIR "/music/drift.mtm", P("music/drift.mtm"));
    // The player redraws several times a second: no quiet to wait for.
    std::string script = kToMainMenu;
    script += "key 3\nquiet 1\nkey 1\nwait 1\n" + Dump("at.txt") + "wait 60\n";
    vgaterm = std::make_unique<support::Process>(Vgaterm(script, {}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(O("at.txt")); }, 30000));
    ASSERT_NE(FindBelow(vgaterm->pid(), "dmp"), 0) << "the player is not playing";
  } else {
    vgaterm = std::move(StartInInfoViewer("wait 60\n").vgaterm);
  }
  const std::vector<pid_t> below = Descendants(vgaterm->pid());
  ASSERT_EQ(::kill(vgaterm->pid(), signal), 0);
  EXPECT_NE(vgaterm->Wait(15000).exit_code, -1) << "vgaterm did not end";
  for (pid_t pid : below) {
    EXPECT_TRUE(WaitUntil([&] { return Ended(pid); }, 5000))
        << StatField(pid, 2) << " (" << pid << ") still runs";
  }
  ExpectNextRunMends();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowClosed,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(strsignal(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "Player" : "InfoViewer");
                         });

struct ScreenCase {
  const char* name;
  const char* script;  // from the start to the screen
  const char* left;    // what the kill leaves in the pack for the next run to mend, or ""
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class TermAtScreen : public BadInput, public ::testing::WithParamInterface<ScreenCase> {};

// SIGTERM to galvero: it ends at once with the screen as it was (vgaterm passes on 128 + 15);
// the programs it started end too, and the next run mends what was left.
TEST_P(TermAtScreen, EndsEveryProgramAndTheNextRunMends) {
  support::Process vgaterm(
      Vgaterm(std::string(GetParam().script) + Dump("at.txt") + "wait 60\n", {}));
  ASSERT_TRUE(WaitUntil([&] { return Exists(O("at.txt")); }, 30000));
  const pid_t galvero = FindBelow(vgaterm.pid(), "galvero");
  ASSERT_NE(galvero, 0);
  const std::vector<pid_t> below = Descendants(vgaterm.pid());
  ASSERT_EQ(::kill(galvero, SIGTERM), 0);
  EXPECT_EQ(vgaterm.Wait(15000).exit_code, 128 + SIGTERM) << Err();
  for (pid_t pid : below) {
    EXPECT_TRUE(WaitUntil([&] { return Ended(pid); }, 5000))
        << StatField(pid, 2) << " (" << pid << ") still runs";
  }
  if (*GetParam().left) {
    EXPECT_TRUE(Exists(P(GetParam().left)));
  }
  ExpectNextRunMends();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TermAtScreen,
    ::testing::Values(
        ScreenCase{"Opening", "mode 19\n", ""},
        ScreenCase{"MainMenu", "mode 19\nkey esc\nquiet 1\n", ""},
        ScreenCase{"ArtMenu", "mode 19\nkey esc\nquiet 1\nkey 1\nquiet 1\n", ""},
        ScreenCase{"ArtWindow", "mode 19\nkey esc\nquiet 1\nkey 1\nquiet 1\nkey 1\nquiet 1\n",
                   "ansi/temp"},
        ScreenCase{"Gallery", "mode 19\nkey esc\nquiet 1\nkey 2\nquiet 1\n", ""},
        ScreenCase{"Music", "mode 19\nkey esc\nquiet 1\nkey 3\nquiet 1\n", ""},
        ScreenCase{"InfoViewer", "mode 19\nkey esc\nquiet 1\nkey 4\nmode 3\nquiet 2\n",
                   "vornapp/VORN.EXE"},
        ScreenCase{"Closing", "mode 19\nkey esc\nquiet 1\nkey 5\nwait 0.5\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// On a terminal of its own, a program ended by SIGTERM gives the terminal back as it found it.
struct ProgramCase {
  const char* name;
  const char* exe;
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class TermOnATerminal : public BadInput, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(TermOnATerminal, RestoresTheTerminal) {
  support::Pty pty;
  const termios before = pty.Settings();
  // Told it is inside vgaterm, galvero does not start one around itself.
  support::Process program({.argv = {GetParam().exe},
                            .cwd = pack_,
                            .env = {"VGATERM=1", std::string("COMSPEC=") + DOSCMD_EXE},
                            .clean_env = true,
                            .quiet = true,
                            .terminal = &pty});
  pty.CloseSlave();
  termios now;
  const bool raw = WaitUntil(
      [&] {
        pty.Drain();
        return ::tcgetattr(pty.master(), &now) == 0 && (now.c_lflag & ICANON) == 0;
      },
      10000);
  EXPECT_TRUE(raw) << "the program never set the terminal up";
  program.Signal(SIGTERM);
  WaitUntil([&] { pty.Drain(); return program.Ended(); }, 10000);
  ASSERT_TRUE(program.Ended());
  EXPECT_EQ(program.result().exit_code, 128 + SIGTERM);
  now = pty.Settings();
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cc[VINTR], before.c_cc[VINTR]);
}

INSTANTIATE_TEST_SUITE_P(Programs, TermOnATerminal,
                         ::testing::Values(ProgramCase{"galvero", GALVERO_EXE},
                                           ProgramCase{"vorn", VORN_EXE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
