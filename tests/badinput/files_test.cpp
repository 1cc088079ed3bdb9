// Bad input through the real programs: what a pack's files, names, links and shipped programs
// can reach. Each case builds a pack with make_pack.py, puts the hostile file or link in it
// (some leading to a folder beside the pack, "elsewhere"), runs galvero in headless vgaterm
// and checks the screen, the exit code, that nothing outside the pack changed and that the pack
// is whole.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"
#include "tests/badinput/badinput.h"

namespace {

using namespace badinput;

constexpr char kPrecious[] = "precious: not the pack's to change";

class PackFiles : public BadInput {
 protected:
  void SetUp() override {
    BadInput::SetUp();
    elsewhere_ = dir_ / "elsewhere";
    fs::create_directory(elsewhere_);
    WriteFile(E("victim"), kPrecious);
  }
  std::string E(const std::string& rel) const { return elsewhere_ + "/" + rel; }

  // Moves the pack's folder `name` elsewhere and leaves a link to it in its place.
  void LinkFolderElsewhere(const std::string& name) const {
    fs::rename(P(name), E(name));
    fs::create_directory_symlink(E(name), P(name));
  }

  // The folder beside the pack holds what it held: the victim and `also`, nothing more.
  void ExpectElsewhereUntouched(const std::vector<std::string>& also = {}) const {
    EXPECT_EQ(ReadFile(E("victim")), kPrecious);
    std::vector<std::string> want = also, have;
    want.push_back("victim");
    for (const auto& e : fs::directory_iterator(elsewhere_)) have.push_back(e.path().filename());
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    EXPECT_EQ(have, want);
  }

  // The interpreter on its own in headless vgaterm in the pack, with the pack's root handed
  // down as galvero hands it, running the words of one command line: the rows it leaves.
  // (Run from the menu, its message flashes by under the next picture.)
  std::vector<std::string> Interpret(const std::vector<std::string>& words, RunOptions o = {}) {
    std::vector<std::string> program = {o.bin.empty() ? DOSCMD_EXE : o.bin + "/doscmd", "/C"};
    program.insert(program.end(), words.begin(), words.end());
    o.bin.clear();  // the program is named here
    o.env.push_back(std::string(kPackRootVariable) + "=" + pack_);
    EXPECT_EQ(Run("quiet 0.5\n", o, program), 0) << Err();
    return Rows("last.txt");
  }

  std::string elsewhere_;
};

bool HasRow(const std::vector<std::string>& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// ---- The scratch file ------------------------------------------------------------------------

struct ScratchCase {
  const char* name;
  void (*make)(const std::string& temp, const std::string& victim);  // puts it at ansi/temp
};
void PrintTo(const ScratchCase& c, std::ostream* os) { *os << c.name; }

class ScratchFileInPlace : public PackFiles, public ::testing::WithParamInterface<ScratchCase> {};

// The art viewer may write only a scratch file of its own: whatever stands in its place is
// refused with runtime error 5 before a byte is written, and is left as it was.
TEST_P(ScratchFileInPlace, EndsWithRuntimeError5AndNothingOutsideChanges) {
  const std::string temp = P("ansi/temp");
  GetParam().make(temp, E("victim"));
  struct stat before;
  ASSERT_EQ(::lstat(temp.c_str(), &before), 0);
  std::string script = kToMainMenu;
  script += kToArtWindow;
  ASSERT_EQ(Run(script), 5) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "Runtime error 005 at ")) << ReadFile(O("last.txt"));
  struct stat after;
  ASSERT_EQ(::lstat(temp.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  ExpectElsewhereUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Links, ScratchFileInPlace,
    ::testing::Values(
        ScratchCase{"LinkToAFileOutside",
                    [](const std::string& t, const std::string& v) { fs::create_symlink(v, t); }},
        // Not created through the link either.
        ScratchCase{"DanglingLinkOutside",
                    [](const std::string& t, const std::string& v) {
                      fs::create_symlink(v + "-new", t);
                    }},
        // The art's bytes never reach a terminal raw.
        ScratchCase{"LinkToTheTerminal",
                    [](const std::string& t, const std::string&) {
                      fs::create_symlink("/dev/tty", t);
                    }},
        ScratchCase{"HardLinkToAFileOutside",
                    [](const std::string& t, const std::string& v) { fs::create_hard_link(v, t); }},
        // Never waited on.
        ScratchCase{"Fifo",
                    [](const std::string& t, const std::string&) {
                      ASSERT_EQ(::mkfifo(t.c_str(), 0644), 0);
                    }},
        // Read-only is the write bits, for whoever runs the menu: root too.
        ScratchCase{"ReadOnlyFile",
                    [](const std::string& t, const std::string&) {
                      WriteFile(t, kPrecious);
                      fs::permissions(t, fs::perms(0444));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Folders that are links -------------------------------------------------------------------

// Reading through a linked folder works, and the menu's "cd.." comes back to the pack (the art
// viewer after it finds its folder); a change in a folder that leads out is refused.
TEST_F(PackFiles, LinkedGalleryAndMusicFoldersShowPlayAndComeBack) {
  LinkFolderElsewhere("gifs");
  LinkFolderElsewhere("music");
  std::string script = kToMainMenu;
  script += "key 2\nquiet 1\nkey 1\nquiet 1\nkey e\nquiet 1\n";
  script += "key 3\nquiet 1\nkey 1\nquiet 1\nkey e\nquiet 1\n";
  script += kArtAndBack;
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  // The stand-ins of the viewer and the player ran in the linked folders.
  EXPECT_EQ(ReadFile(E("gifs/args.txt")), "/v\nnimbus.gif\n");
  EXPECT_EQ(ReadFile(E("music/args.txt")), "-s22050\n-c16\ndrift.mtm\n");
  ExpectPackWhole();
}

TEST_F(PackFiles, LinkedArtFolderOutsideEndsWithRuntimeError5) {
  LinkFolderElsewhere("ansi");
  WriteFile(E("ansi/TEMP"), kPrecious);
  std::string script = kToMainMenu;
  script += kToArtWindow;
  ASSERT_EQ(Run(script), 5) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "Runtime error 005 at ")) << ReadFile(O("last.txt"));
  EXPECT_EQ(ReadFile(E("ansi/TEMP")), kPrecious);
  EXPECT_FALSE(Exists(E("ansi/temp")));
  ExpectElsewhereUntouched({"ansi"});
}

TEST_F(PackFiles, LinkedArtFolderInsideThePackWorks) {
  fs::rename(P("ansi"), P("art"));
  fs::create_directory_symlink("art", P("ansi"));
  std::string script = kToMainMenu;
  script += kToArtWindow + Dump("art.txt");
  script += "key esc\nquiet 1\nkey 3\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_EQ(Rows("art.txt")[0], "THI line 01");
  EXPECT_FALSE(Exists(P("art/temp")));
}

// The info viewer's renames would change a folder outside the pack: the interpreter says
// "Access denied", the viewer does not run, and the menu goes on.
TEST_F(PackFiles, LinkedInfoViewerFolderOutsideIsNotRenamed) {
  LinkFolderElsewhere("vornapp");
  std::string script = kToMainMenu;
  script += "key 4\nquiet 1\n";
  script += kArtAndBack;
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_TRUE(HasRow(Interpret({"ren", "vornapp\\VORN.VRN", "VORN.EXE"}), "Access denied"));
  EXPECT_TRUE(Exists(E("vornapp/VORN.VRN")));
  EXPECT_FALSE(Exists(E("vornapp/VORN.EXE")));
  ExpectElsewhereUntouched({"vornapp"});
}

// ---- Missing folders -------------------------------------------------------------------------

// Every regular file below `root` but those below `skip`, with its bytes, sorted.
std::vector<std::string> FilesBelow(const std::string& root, const std::vector<std::string>& skip) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (std::find(skip.begin(), skip.end(), rel) != skip.end()) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      out.push_back(rel + ": " + ReadFile(it->path()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct MissingCase {
  const char* name;
  const char* folder;  // removed from the pack
  const char* script;  // from the main menu into the entry
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingFolder : public PackFiles, public ::testing::WithParamInterface<MissingCase> {};

// The failed "cd" goes unnoticed and the closing "cd.." still runs: it leaves the pack for the
// folder the pack is in, where the menu's next picture is not: runtime error 3. Nothing there
// is written.
TEST_P(MissingFolder, TheClosingCdLeavesThePackAndTheNextPictureIsMissing) {
  fs::remove_all(P(GetParam().folder));
  // Without "ansi" the art viewer finds its file in the pack's root.
  WriteFile(P("thistle.ans"), "root art\r\n");
  const std::vector<std::string> before = FilesBelow(dir_.path(), {"pack", "out"});
  std::string script = kToMainMenu;
  script += GetParam().script;
  ASSERT_EQ(Run(script), 3) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "Runtime error 003 at ")) << ReadFile(O("last.txt"));
  EXPECT_EQ(FilesBelow(dir_.path(), {"pack", "out"}), before);
  EXPECT_FALSE(Exists(dir_ / "temp"));
  EXPECT_FALSE(Exists(P("temp")));
  EXPECT_FALSE(Exists(P("ansi/temp")));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, MissingFolder,
    ::testing::Values(MissingCase{"Art", "ansi", "key 1\nquiet 1\nkey 1\nquiet 1\nkey esc\n"},
                      MissingCase{"Gallery", "gifs", "key 2\nquiet 1\nkey 1\n"},
                      MissingCase{"Music", "music", "key 3\nquiet 1\nkey 1\n"},
                      MissingCase{"InfoViewer", "vornapp", "key 4\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// When the folder the pack is in holds pictures (a pack of its own), the menu shows them after
// the "cd..", as DOS would, and goes on there; but nothing there is ever written: the info
// viewer is not renamed there, and the art viewer cannot make its scratch file there
// (runtime error 5).
TEST_F(PackFiles, AMissingFolderInAPackWithinAPackShowsTheOuterPicturesButWritesNothingThere) {
  const support::Result made = support::Run(
      {.argv = {PYTHON3_EXE, MAKE_PACK_PY, dir_.path(), dir_ / "outer-programs", VORN_EXE}});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // The outer gallery's picture is the music menu's yellow, so that it shows where it came from.
  fs::copy_file(dir_ / "menufile/music.vrn", dir_ / "menufile/gifs.vrn",
                fs::copy_options::overwrite_existing);
  fs::remove_all(P("gifs"));
  const std::vector<std::string> before = FilesBelow(dir_.path(), {"pack", "out"});
  std::string script = kToMainMenu;
  script += "key 2\nquiet 1\nkey 1\nquiet 1\nshot " + O("gallery.png") + "\nkey e\nquiet 1\n";
  script += "key 4\nquiet 2\n";
  script += kToArtWindow;
  ASSERT_EQ(Run(script), 5) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "Runtime error 005 at ")) << ReadFile(O("last.txt"));
  support::Image shot;
  ASSERT_TRUE(support::ReadPng(O("gallery.png"), shot));
  EXPECT_EQ(shot.Rgb(160, 100), 0xCBCB28u) << "the outer pack's gallery picture";
  EXPECT_EQ(FilesBelow(dir_.path(), {"pack", "out"}), before);
  EXPECT_FALSE(Exists(dir_ / "ansi/temp"));
  ExpectPackWhole();
  // (The companion's messages flash by under the main menu's picture.)
  EXPECT_TRUE(HasRow(Interpret({"ren", "..\\vornapp\\VORN.VRN", "VORN.EXE"}), "Access denied"));
  EXPECT_TRUE(Exists(dir_ / "vornapp/VORN.VRN"));
}

// ---- Files that are no regular files ---------------------------------------------------------

struct SpecialCase {
  const char* name;
  const char* path;    // replaced by a FIFO, or a link to /dev/zero
  bool fifo;
  const char* script;  // after the main menu
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class NotARegularFile : public PackFiles, public ::testing::WithParamInterface<SpecialCase> {};

// A FIFO would block the reader for good and /dev/zero has no line end: either is refused at
// once, as DOS refuses a directory, with runtime error 5.
TEST_P(NotARegularFile, EndsWithRuntimeError5AtOnce) {
  const std::string path = P(GetParam().path);
  fs::remove(path);
  if (GetParam().fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  } else {
    fs::create_symlink("/dev/zero", path);
  }
  const bool picture = GetParam().path == std::string("menufile/menu.vrn");
  std::string script = picture ? "mode 19\nkey esc\n" : kToMainMenu;
  script += GetParam().script;
  ASSERT_EQ(Run(script), 5) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "Runtime error 005 at ")) << ReadFile(O("last.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotARegularFile,
    ::testing::Values(SpecialCase{"PictureFifo", "menufile/menu.vrn", true, ""},
                      SpecialCase{"PictureZero", "menufile/menu.vrn", false, ""},
                      SpecialCase{"ArtFifo", "ansi/thistle.ans", true, kToArtWindow},
                      SpecialCase{"ArtZero", "ansi/thistle.ans", false, kToArtWindow},
                      SpecialCase{"SettingsFifo", "vornuse.cfg", true, "key 3\nquiet 1\nkey 1\n"},
                      SpecialCase{"SettingsZero", "vornuse.cfg", false, "key 3\nquiet 1\nkey 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A terabyte of NULs without a line end (a sparse file): each of the 100 lines the viewer reads
// ends after a megabyte, so the window shows at once and the viewer goes on.
TEST_F(PackFiles, EndlessArtLineShowsAtOnce) {
  const std::string art = P("ansi/thistle.ans");
  fs::resize_file(art, 0);
  fs::resize_file(art, std::uintmax_t{1} << 40);
  std::string script = kToMainMenu;
  script += kToArtWindow + Dump("art.txt");
  script += "key down\nquiet 1\nkey esc\nquiet 1\nkey 3\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  // NULs show as blank cells: an empty window.
  EXPECT_EQ(Rows("art.txt"), std::vector<std::string>(25));
  EXPECT_EQ(fs::file_size(art), std::uintmax_t{1} << 40);
  ExpectPackWhole();
}

// ---- The programs a pack ships ---------------------------------------------------------------

// What a native program of the pack would leave if it ran.
constexpr char kNative[] = "#!/bin/sh\necho ran > \"$0.ran\"\n";

struct ProgramCase {
  const char* name;
  const char* path;  // made a native program, or removed for nullptr `body`
  const char* body;
  const char* keys;  // from the main menu: the entry and the choice that starts it
  std::vector<std::string> command;  // the menu's command line for it, from the pack's root
  const char* stand_in_output;       // what the installation's stand-in would have written
  bool allowed;                      // DOSCMD_ALLOW_NATIVE=1
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class ShippedProgram : public PackFiles, public ::testing::WithParamInterface<ProgramCase> {};

// A native program in the pack does not run (unless the user allows it), and a program the pack
// lacks has no substitute: the interpreter says "Bad command or file name" and the menu goes on.
TEST_P(ShippedProgram, NativeOrMissingIsABadCommand) {
  const ProgramCase& c = GetParam();
  fs::remove(P(c.path));
  if (c.body != nullptr) {
    WriteFile(P(c.path), c.body);
    fs::permissions(P(c.path), fs::perms::owner_all | fs::perms::group_all);
  }
  RunOptions o;
  if (c.allowed) o.env = {"DOSCMD_ALLOW_NATIVE=1"};
  // The programs run from copies with the stand-ins beside the interpreter too, so that one
  // taken from there in place of the pack's would show.
  o.bin = dir_ / "bin";
  fs::create_directory(o.bin);
  for (const char* exe : {VGATERM_EXE, GALVERO_EXE, DOSCMD_EXE}) {
    fs::copy_file(exe, o.bin + "/" + fs::path(exe).filename().string());
  }
  for (const char* name : {"2show", "dmp"}) fs::copy(programs_ + "/" + name, o.bin + "/" + name);
  std::string script = kToMainMenu;
  script += std::string(c.keys) + "quiet 1\nkey e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script, o), 0) << Err();
  EXPECT_EQ(Exists(P(std::string(c.path) + ".ran")), c.allowed);
  EXPECT_FALSE(Exists(P(c.stand_in_output))) << "the installation's program ran in its place";
  fs::remove(P(std::string(c.path) + ".ran"));
  EXPECT_EQ(HasRow(Interpret(c.command, o), "Bad command or file name"), !c.allowed);
  EXPECT_FALSE(Exists(P(c.stand_in_output)));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShippedProgram,
    ::testing::Values(
        ProgramCase{"NativeViewer", "gifs/2SHOW.EXE", kNative, "key 2\nquiet 1\nkey 1\n",
                    {"gifs\\2show.exe", "/v", "nimbus.gif"}, "gifs/args.txt", false},
        ProgramCase{"NativePlayer", "music/DMP.EXE", kNative, "key 3\nquiet 1\nkey 1\n",
                    {"music\\dmp", "-s22050", "-c16", "drift.mtm"}, "music/args.txt", false},
        ProgramCase{"MissingViewer", "gifs/2SHOW.EXE", nullptr, "key 2\nquiet 1\nkey 1\n",
                    {"gifs\\2show.exe", "/v", "nimbus.gif"}, "gifs/args.txt", false},
        ProgramCase{"MissingPlayer", "music/DMP.EXE", nullptr, "key 3\nquiet 1\nkey 1\n",
                    {"music\\dmp", "-s22050", "-c16", "drift.mtm"}, "music/args.txt", false},
        // The switch for packs of native programs made on purpose.
        ProgramCase{"NativeViewerAllowed", "gifs/2SHOW.EXE", kNative, "key 2\nquiet 1\nkey 1\n",
                    {"gifs\\2show.exe", "/v", "nimbus.gif"}, "gifs/args.txt", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The info viewer stored as native code: renamed and back as the menu does, but never run.
TEST_F(PackFiles, NativeInfoViewerIsNotRun) {
  WriteFile(P("vornapp/VORN.VRN"), kNative);
  fs::permissions(P("vornapp/VORN.VRN"), fs::perms::owner_all);
  std::string script = kToMainMenu;
  script += "key 4\nquiet 1\n";
  script += kArtAndBack;
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_FALSE(Exists(P("vornapp/VORN.EXE.ran")));
  ExpectPackWhole();
  fs::rename(P("vornapp/VORN.VRN"), P("vornapp/VORN.EXE"));
  EXPECT_TRUE(HasRow(Interpret({"vornapp\\vorn.exe"}), "Bad command or file name"));
  EXPECT_FALSE(Exists(P("vornapp/VORN.EXE.ran")));
}

}  // namespace
