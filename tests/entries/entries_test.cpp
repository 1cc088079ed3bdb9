// Entries 1 to 4 against the fake PC. The interpreter is emulated by the exec hook: it records
// every command with the directory it ran in and does what cd, type, del and ren do, so the
// tests see the commands in order, the scratch file at each "type temp" and where the program
// ends up.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu/menu.h"
#include "menu/shell/shell.h"
#include "tests/fake/fake.h"
#include "tests/support/files.h"

namespace {

using fake::EventKind;

constexpr char kComspec[] = "C:\\COMMAND.COM";
constexpr std::int64_t kStartMs = 10 * 3600 * 1000;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kDown = 80;

// A 2x1 picture in colour 1, colour 1 not black so that fades have something to do.
std::string TinyPicture() {
  std::string f(128, '\0');
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
  f[8] = 1;  // Xmax; Xmin, Ymin, Ymax stay 0
  f += "\x01\x01\x0C";
  std::string palette(768, '\0');
  palette[3] = palette[4] = palette[5] = static_cast<char>(200);
  return f + palette;
}

// Lines "L1" to "Ln", CR LF after each.
std::string NumberedLines(int n) {
  std::string s;
  for (int i = 1; i <= n; i++) s += "L" + std::to_string(i) + "\r\n";
  return s;
}

// What the scratch file must hold for window top `top` over a file of `count` numbered lines:
// "L1", then lines top+2 to top+23, a row empty where its line does not exist.
std::string Window(int count, int top) {
  std::string s = "L1\r\n";
  for (int row = 0; row < 22; row++) {
    int n = top + 2 + row;
    if (n >= 1 && n <= count) s += "L" + std::to_string(n);
    s += "\r\n";
  }
  return s;
}

const std::string kReset = "\x1b[0m\x1b[255D\r\n";

std::string Cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

using support::Exists;
using support::ReadFile;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The commands a menu runs for each of `names`, `command` followed by the name, from the root:
// into `dir`, the command, back out.
std::vector<std::string> RunsInDir(const std::string& dir, const std::string& command,
                                   const std::vector<std::string>& names) {
  std::vector<std::string> runs;
  for (const std::string& name : names) {
    runs.push_back("/: cd " + dir);
    runs.push_back("/" + dir + ": " + command + name);
    runs.push_back("/" + dir + ": cd..");
  }
  return runs;
}

class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset(kStartMs);
    PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
    IdleStart = 0;
    MenuRunning = 0;
    SlideStop = 0;
    CommandLine = "";
    root_ = Cwd();
    for (const char* name : {"menu", "ansi", "gifs", "music", "vorn1", "vorn2", "vorn3",
                             "vorn4", "vornd1", "vornd2"}) {
      pack_.Write(std::string("menufile/") + name + ".vrn", TinyPicture());
    }
    for (const char* dir : {"ansi", "gifs", "music", "vornapp"}) pack_.MakeDir(dir);
    pack_.Write("ansi/thistle.ans", NumberedLines(120));
    pack_.Write("ansi/cobble.ans", NumberedLines(30));
    pack_.Write("vornapp/VORN.VRN", "stored viewer");
    pack_.Write("vornuse.cfg", "16\r\n22050\r\n");
    fake::Pc().env["COMSPEC"] = kComspec;
    fake::Pc().exec_hook = [this](std::string_view path, std::string_view args) {
      return Interpret(path, args);
    };
  }

  // The directory relative to the pack: "/" is its root, "/.." the root's parent.
  std::string Where() const {
    std::string cwd = Cwd();
    if (cwd == root_) return "/";
    if (cwd.rfind(root_ + "/", 0) == 0) return cwd.substr(root_.size());
    if (cwd == root_.substr(0, root_.rfind('/'))) return "/..";
    return cwd;
  }

  // The interpreter's part: each command as "DIR: COMMAND", the built-ins done for real.
  int Interpret(std::string_view path, std::string_view args) {
    if (path != kComspec) return 2;  // no such program: the start fails
    EXPECT_EQ(args.substr(0, 3), "/C ");
    std::string command(args.substr(3));
    runs_.push_back(Where() + ": " + command);
    stored_.push_back(CommandLine.str());
    std::vector<std::string> w = Words(command);
    std::string verb = w.empty() ? "" : Lower(w[0]);
    if (verb == "cd.." || (verb == "cd" && w.size() == 2 && w[1] == "..")) {
      EXPECT_EQ(::chdir(".."), 0);
    } else if (verb == "cd" && w.size() == 2) {
      if (::chdir(w[1].c_str()) != 0) ConsoleWriteLine("Invalid directory");
    } else if (verb == "type" && w.size() == 2) {
      typed_.push_back(ReadFile(w[1]));
    } else if (verb == "del" && w.size() == 2) {
      ::unlink(w[1].c_str());
    } else if (verb == "ren" && w.size() == 3) {
      if (!Exists(w[2])) ::rename(w[1].c_str(), w[2].c_str());
    }
    if (on_program) on_program(command);
    return 0;
  }

  // What the screen went through: mode sets, pictures opened, other files opened, commands.
  std::vector<std::string> Story() const {
    std::vector<std::string> out;
    for (const fake::Event& e : fake::Pc().log) {
      if (e.kind == EventKind::kMode) out.push_back("mode " + std::to_string(e.value));
      if (e.kind == EventKind::kOpen) {
        std::string name = e.text;
        if (name.rfind("menufile\\", 0) == 0) {
          out.push_back("show " + name.substr(9, name.size() - 9 - 4));
        } else {
          out.push_back("open " + name);
        }
      }
      if (e.kind == EventKind::kExec) out.push_back("run " + e.args.substr(3));
    }
    return out;
  }

  void Keys(std::string_view codes) { fake::AddKeysNow(codes); }
  void ScanKey(std::uint8_t scan) { fake::AddScanKey(fake::ClockMs(), scan); }

  fake::Pack pack_;
  std::string root_;
  std::vector<std::string> runs_;    // "DIR: COMMAND" for each command the interpreter ran
  std::vector<std::string> stored_;  // CommandLine as it was at each start
  std::vector<std::string> typed_;   // the scratch file at each "type temp"
  std::function<void(const std::string&)> on_program;  // a test's extra effect of a command
};

// ---- Command runner --------------------------------------------------------------------------

TEST_F(Entries, RunCommandStartsTheInterpreterAndWritesOneEmptyLine) {
  struct Case {
    const char* comspec;  // nullptr: unset
    std::string command;
    std::vector<std::string> execs;  // "PATH|ARGS" of each start
    std::string console;
  };
  const std::string long_command = "echo " + std::string(130, 'x');
  const Case cases[] = {
      {kComspec, "", {}, ""},
      {kComspec, "cd ansi", {std::string(kComspec) + "|/C cd ansi"}, "\r\n"},
      // 135 characters: 127 are stored, the first 123 follow "/C " in the 126-character tail.
      {kComspec, long_command, {std::string(kComspec) + "|/C " + long_command.substr(0, 123)},
       "\r\n"},
      {"C:\\NOWHERE.COM", "cls", {"C:\\NOWHERE.COM|/C cls"},
       "Could not execute COMMAND.COM\r\n\r\n"},
      {nullptr, "cls", {"|/C cls"}, "Could not execute COMMAND.COM\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fake::Pc().log.clear();
    fake::Pc().console.clear();
    if (c.comspec) {
      fake::Pc().env["COMSPEC"] = c.comspec;
    } else {
      fake::Pc().env.erase("COMSPEC");
    }
    CommandLine = c.command;
    EXPECT_EQ(CommandLine.view(), std::string_view(c.command).substr(0, 127));
    RunCommand();
    std::vector<std::string> execs;
    for (const fake::Event& e : fake::Events(EventKind::kExec)) {
      execs.push_back(e.text + "|" + e.args);
    }
    EXPECT_EQ(execs, c.execs);
    EXPECT_EQ(fake::Pc().console, c.console);
  }
}

TEST_F(Entries, RunCommandEndsTheProgramWhenItsConsoleWriteFails) {
  // The command ran (0) or could not be started (8): both lines are checked.
  for (int exec_result : {0, 8}) {
    SCOPED_TRACE(exec_result);
    fake::Pc().exec_hook = [exec_result](std::string_view, std::string_view) {
      return exec_result;
    };
    fake::Pc().console_error = 101;
    EXPECT_EQ(fake::ExitCodeOf([] { RunCommand("cls"); }), 101);
  }
}

// ---- Art viewer ------------------------------------------------------------------------------

TEST_F(Entries, ArtWindowBytes) {
  struct Case {
    int lines;
    std::int16_t top;
  };
  const Case cases[] = {
      {1, 0},  {1, 75},  {1, -999},  {24, 0},  {24, 75},  {24, -999},
      {25, 0}, {25, 75}, {25, -999}, {120, 0}, {120, 75}, {120, -999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, top " << c.top);
    pack_.Write("ansi/art.ans", NumberedLines(c.lines));
    LoadArtLines("ansi\\art.ans");
    EXPECT_EQ(ArtLineCount, std::min(c.lines, 100));
    WriteArtWindow(c.top);
    std::string expected = c.top == -999 ? kReset : Window(std::min(c.lines, 100), c.top);
    EXPECT_EQ(ReadFile("temp"), expected);
  }
  // A few windows spelled out, so the expectation does not only rest on Window().
  pack_.Write("ansi/art.ans", NumberedLines(120));
  LoadArtLines("ansi\\art.ans");
  WriteArtWindow(75);
  std::string at75 = "L1\r\n";
  for (int n = 77; n <= 98; n++) at75 += "L" + std::to_string(n) + "\r\n";
  EXPECT_EQ(ReadFile("temp"), at75);
  pack_.Write("ansi/art.ans", "only\r\n");
  LoadArtLines("ansi\\art.ans");
  WriteArtWindow(-24);  // the top a one-line file scrolls to: every row before line 1
  std::string empty_rows;
  for (int i = 0; i < 22; i++) empty_rows += "\r\n";
  EXPECT_EQ(ReadFile("temp"), "only\r\n" + empty_rows);
}

TEST_F(Entries, LoadArtLinesReadsAtMostOneHundredLines) {
  struct Case {
    std::string bytes;
    int count;
    std::vector<std::string> first;  // the first lines, in order
  };
  const Case cases[] = {
      {"", 1, {""}},
      {"a\r\n", 1, {"a"}},
      {"a\r\nb", 2, {"a", "b"}},
      {"a\r\n\r\n", 2, {"a", ""}},
      {"a\nb\r\nc\x1a" "d\r\n", 2, {"a\nb", "c"}},
      {std::string(300, 'x') + "\r\ny\r\n", 2, {std::string(255, 'x'), "y"}},
      {NumberedLines(150), 100, {"L1", "L2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    pack_.Write("ansi/art.ans", c.bytes);
    LoadArtLines("ansi\\art.ans");
    EXPECT_EQ(ArtLineCount, c.count);
    for (std::size_t i = 0; i < c.first.size(); i++) EXPECT_EQ(ArtLines[i + 1].view(), c.first[i]);
  }
  EXPECT_EQ(ArtLines[100].view(), "L100");
}

// Keys given to one viewing of a file of `lines` numbered lines; the tops typed, in order.
struct ViewCase {
  const char* name;
  int lines;
  std::vector<std::uint8_t> keys;  // 0 then a scan code where a cursor key is meant
  std::vector<int> tops;           // -999 for the reset text
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class ArtViewing : public Entries, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ArtViewing, TypesEachWindow) {
  const ViewCase& c = GetParam();
  pack_.Write("ansi/thistle.ans", NumberedLines(c.lines));
  for (std::uint8_t k : c.keys) fake::AddKey(fake::ClockMs(), k);
  ViewArtFile("thistle.ans");
  std::vector<std::string> expected;
  for (int top : c.tops) {
    expected.push_back(top == -999 ? kReset : Window(std::min(c.lines, 100), top));
  }
  EXPECT_EQ(typed_, expected);
  std::vector<std::string> runs = {"/: cd ansi"};
  for (std::size_t i = 0; i < c.tops.size(); i++) runs.push_back("/ansi: type temp");
  runs.push_back("/ansi: del temp");
  runs.push_back("/ansi: cd ..");
  EXPECT_EQ(runs_, runs);
  EXPECT_EQ(Where(), "/");
  EXPECT_FALSE(Exists("ansi/temp"));
}

std::vector<std::uint8_t> Downs(int n) {
  std::vector<std::uint8_t> k;
  for (int i = 0; i < n; i++) k.insert(k.end(), {0, kDown});
  return k;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> r;
  for (int i = from; i <= to; i++) r.push_back(i);
  return r;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::uint8_t> Then(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ArtViewing,
    ::testing::Values(
        ViewCase{"EscFirst", 120, {kEsc}, {0, -999}},
        ViewCase{"DownDownUp", 120, {0, kDown, 0, kDown, 0, kUp, kEsc}, {0, 1, 2, 1, -999}},
        ViewCase{"LettersScrollToo", 120, {'P', 'P', 'H', kEsc}, {0, 1, 2, 1, -999}},
        ViewCase{"UpAtTopRedrawsTheSame", 120, {0, kUp, kEsc}, {0, 0, -999}},
        ViewCase{"OtherKeysDoNotRedraw", 120, {'x', 13, ' ', 0, 59, 'h', 'p', kEsc}, {0, -999}},
        ViewCase{"DownStopsAt75", 120, Then(Downs(80), {kEsc}),
                 Concat(Concat({0}, Range(1, 75)), {75, 75, 75, 75, 75, -999})},
        // 26 lines: the largest top is 1; 25 lines: 0.
        ViewCase{"TwentySixLines", 26, {'P', 'P', 'H', kEsc}, {0, 1, 1, 0, -999}},
        ViewCase{"TwentyFiveLines", 25, {'P', kEsc}, {0, 0, -999}},
        // Fewer than 25 lines: the bound pulls the top below 0 and the rows before line 1 are
        // empty.
        ViewCase{"TenLines", 10, {'P', 'H', 'x', kEsc}, {0, -15, -15, -999}},
        ViewCase{"OneLine", 1, {'P', kEsc}, {0, -24, -999}}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

TEST_F(Entries, ArtMenuViewsEachFileFromTheTopAndComesBackToItsPicture) {
  Keys("x4");
  Keys("1");
  Keys({"PP\x1b", 3});
  Keys("2");
  Keys("\x1b");
  Keys("3");
  ArtMenu();
  EXPECT_EQ(typed_, (std::vector<std::string>{Window(100, 0), Window(100, 1), Window(100, 2),
                                              kReset, Window(30, 0), kReset}));
  EXPECT_EQ(Story(),
            (std::vector<std::string>{
                "mode 19", "show ansi", "mode 3",  // key 1
                "run cd ansi", "open thistle.ans", "open temp", "run type temp", "open temp",
                "run type temp", "open temp", "run type temp", "open temp", "run type temp",
                "run del temp", "run cd ..",  //
                "mode 19", "show ansi", "mode 3",  // key 2
                "run cd ansi", "open cobble.ans", "open temp", "run type temp", "open temp",
                "run type temp", "run del temp", "run cd ..",  //
                "mode 19", "show ansi", "mode 3"}));       // key 3
  EXPECT_EQ(Where(), "/");
}

TEST_F(Entries, MissingArtFileEndsWithRuntimeError2InAnsi) {
  ::unlink("ansi/cobble.ans");
  Keys("2");
  EXPECT_EQ(fake::ExitCodeOf(ArtMenu), 2);
  EXPECT_EQ(Where(), "/ansi");
}

TEST_F(Entries, ScratchFileThatCannotBeWrittenIsDeletedBeforeTheError) {
  // A full disk: the window's bytes do not go through when the file is closed.
  Keys("\x1b");
  EXPECT_EQ(fake::ExitCodeOf([] {
              support::FileSizeLimit full(0);
              ViewArtFile("thistle.ans");
            }),
            101);
  EXPECT_EQ(runs_, (std::vector<std::string>{"/: cd ansi", "/ansi: del temp"}));
  EXPECT_FALSE(Exists("temp"));
}

// ---- Gallery ---------------------------------------------------------------------------------

TEST_F(Entries, GalleryStartsTheViewerForEachKeyAndLeavesWithoutAFade) {
  Keys("1234567890");
  ScanKey(48);  // Alt+B: the code of 0
  Keys("aq5\r");
  ScanKey(101);  // Ctrl+F8: the code of e
  GalleryMenu();
  EXPECT_EQ(runs_, RunsInDir("gifs", "2show.exe /v ",
                             {"nimbus.gif", "tarkos.gif", "willow.gif", "quarry.gif",
                              "beacon.gif", "harbor.gif", "gryphon.gif", "lantern.gif",
                              "pilgrim.gif", "corsair.gif", "corsair.gif", "beacon.gif"}));
  std::vector<std::string> story = Story();
  // The directory change comes while the picture is shown; the fade after it; no fade on e.
  std::vector<std::string> first(story.begin(), story.begin() + 8);
  EXPECT_EQ(first, (std::vector<std::string>{"mode 19", "show gifs", "run cd gifs", "mode 3",
                                             "run 2show.exe /v nimbus.gif", "run cd..",
                                             "mode 19", "show gifs"}));
  EXPECT_EQ(story.back(), "show gifs");
  EXPECT_EQ(Where(), "/");
}

TEST_F(Entries, GalleryLeavesOnEitherE) {
  for (const char* e : {"e", "E"}) {
    SCOPED_TRACE(e);
    fake::Pc().log.clear();
    Keys(e);
    GalleryMenu();
    EXPECT_EQ(Story(), (std::vector<std::string>{"mode 19", "show gifs"}));
  }
}

// ---- Music -----------------------------------------------------------------------------------

TEST_F(Entries, MusicMenuStartsThePlayerWithTheSettings) {
  Keys("1234567890x");
  ScanKey(101);  // Ctrl+F8: the code of e
  MusicMenu();
  EXPECT_EQ(runs_, RunsInDir("music", "dmp -s22050 -c16 ",
                             {"drift.mtm", "lodestar.s3m", "meadow1.s3m", "bramble.s3m",
                              "cascade.mod", "ferrous.mod", "tundra.mod", "sorrel.s3m",
                              "zephyr.s3m"}));
  std::vector<std::string> story = Story();
  std::vector<std::string> first(story.begin(), story.begin() + 8);
  EXPECT_EQ(first, (std::vector<std::string>{"mode 19", "show music", "mode 3", "open vornuse.cfg",
                                             "run cd music", "run dmp -s22050 -c16 drift.mtm",
                                             "run cd..", "mode 19"}));
  // Leaving fades out.
  std::vector<std::string> last(story.end() - 3, story.end());
  EXPECT_EQ(last, (std::vector<std::string>{"mode 19", "show music", "mode 3"}));
}

TEST_F(Entries, MusicCommandFromTheSettingsFile) {
  const std::string a120(120, 'a');
  struct Case {
    std::string settings;
    std::string stored;  // CommandLine when the player starts
  };
  const Case cases[] = {
      {"2\r\n", "dmp -s -c2 drift.mtm"},
      {"2", "dmp -s -c2 drift.mtm"},
      {"", "dmp -s -c drift.mtm"},
      {" 4 ; rm -rf $HOME\r\n|x&y\r\nignored\r\n", "dmp -s|x&y -c 4 ; rm -rf $HOME drift.mtm"},
      // Past 127 characters the command is cut when stored.
      {a120 + "\r\n22050\r\n", ("dmp -s22050 -c" + a120 + " drift.mtm").substr(0, 127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    runs_.clear();
    stored_.clear();
    pack_.Write("vornuse.cfg", c.settings);
    Keys("1e");
    MusicMenu();
    ASSERT_EQ(stored_.size(), 3u);
    EXPECT_EQ(stored_[1], c.stored);
    // Only 123 characters reach the interpreter.
    EXPECT_EQ(runs_[1], "/music: " + c.stored.substr(0, 123));
  }
}

TEST_F(Entries, MusicReadsTheSettingsAnewForEveryModule) {
  on_program = [this](const std::string& command) {
    if (command.rfind("dmp ", 0) == 0) pack_.Write("vornuse.cfg", "8\r\n11025\r\n");
  };
  Keys("12e");
  MusicMenu();
  EXPECT_EQ(runs_[1], "/music: dmp -s22050 -c16 drift.mtm");
  EXPECT_EQ(runs_[4], "/music: dmp -s11025 -c8 lodestar.s3m");
}

TEST_F(Entries, MissingSettingsFileEndsWithRuntimeError2) {
  ::unlink("vornuse.cfg");
  Keys("1");
  EXPECT_EQ(fake::ExitCodeOf(MusicMenu), 2);
  EXPECT_TRUE(runs_.empty());
}

// ---- Companion -------------------------------------------------------------------------------

TEST_F(Entries, CompanionRunsTheViewerUnderItsRunnableNameAndRenamesItBack) {
  bool ran_as_exe = false;
  on_program = [&](const std::string& command) {
    if (command == "vorn.exe") ran_as_exe = Exists("VORN.EXE") && !Exists("VORN.VRN");
  };
  RunCompanion();
  EXPECT_EQ(runs_, (std::vector<std::string>{"/: cls", "/: cd vornapp", "/vornapp: CLS",
                                             "/vornapp: ren VORN.VRN VORN.EXE",
                                             "/vornapp: vorn.exe",
                                             "/vornapp: REN VORN.EXE VORN.VRN",
                                             "/vornapp: cd.."}));
  EXPECT_TRUE(ran_as_exe);
  EXPECT_TRUE(Exists("vornapp/VORN.VRN"));
  EXPECT_FALSE(Exists("vornapp/VORN.EXE"));
  EXPECT_EQ(Where(), "/");
}

// ---- A missing directory: the closing cd still runs -----------------------------------------

// A copy of the pack without its folder `without`, in a folder "pack" of an empty folder `name`
// of the scratch pack: the copy's parent holds nothing else.
std::string NestedPack(const std::string& root, const std::string& name, const char* without) {
  namespace fs = std::filesystem;
  const fs::path nested = fs::path(root) / name / "pack";
  fs::create_directories(nested);
  for (const char* entry : {"menufile", "ansi", "gifs", "music", "vornapp", "vornuse.cfg"}) {
    if (std::string(entry) != without) {
      fs::copy(fs::path(root) / entry, nested / entry, fs::copy_options::recursive);
    }
  }
  return nested.string();
}

// The failed "cd" goes unnoticed, and the closing one leaves the pack's root for its parent,
// where the menu's next picture is not: runtime error 3, in picture mode.
TEST_F(Entries, MissingDirectoryStillRunsTheClosingCdAndTheNextPictureIsMissing) {
  struct Case {
    const char* dir;
    std::function<void()> entry;
    std::string keys;  // the entry's own; the main menu's come after the opening pictures
    std::vector<std::string> runs;
    std::string picture;  // the one that is missing
  };
  const Case cases[] = {
      {"ansi", ArtMenu, "1\x1b",
       {"/: cd ansi", "/: type temp", "/: type temp", "/: del temp", "/: cd .."}, "ansi"},
      {"gifs", GalleryMenu, "1", {"/: cd gifs", "/: 2show.exe /v nimbus.gif", "/: cd.."}, "gifs"},
      {"music", MusicMenu, "2",
       {"/: cd music", "/: dmp -s22050 -c16 lodestar.s3m", "/: cd.."}, "music"},
      {"vornapp", MainMenu, "",
       {"/: cls", "/: cd vornapp", "/: CLS", "/: ren VORN.VRN VORN.EXE", "/: vorn.exe",
        "/: REN VORN.EXE VORN.VRN", "/: cd.."}, "menu"},
  };
  const std::string scratch = root_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    root_ = NestedPack(scratch, std::string("without-") + c.dir, c.dir);
    support::InDirectory in(root_);
    TakePackRoot();
    // Without "ansi" the art file is looked for, and found, in the root.
    support::WriteFile(root_ + "/thistle.ans", "root art\r\n");
    runs_.clear();
    fake::Pc().log.clear();
    Keys(c.keys);
    if (c.keys.empty()) fake::AddKey(fake::ClockMs() + 12000, '4');
    EXPECT_EQ(fake::ExitCodeOf(c.entry), 3);
    EXPECT_EQ(runs_, c.runs);
    EXPECT_EQ(Where(), "/..");
    const std::vector<std::string> story = Story();
    ASSERT_GE(story.size(), 2u);
    EXPECT_EQ(story[story.size() - 2], "mode 19");
    EXPECT_EQ(story.back(), "show " + c.picture);
    EXPECT_FALSE(Exists(root_ + "/temp"));
  }
}

// With no interpreter to start, every command of an entry says so, the closing cd included;
// nothing changed directory, so the menu goes on in the pack.
TEST_F(Entries, EveryCommandOfAnEntryIsReportedWhenTheInterpreterCannotStart) {
  struct Case {
    const char* name;
    std::function<void()> entry;
    std::string keys;
    int commands;
  };
  const Case cases[] = {
      {"art", ArtMenu, "1\x1b" "3", 5},  // cd ansi, type temp twice, del temp, cd ..
      {"gallery", GalleryMenu, "1e", 3},
      {"music", MusicMenu, "1e", 3},
      {"companion", RunCompanion, "", 7},
  };
  fake::Pc().env["COMSPEC"] = "C:\\NOWHERE.COM";
  pack_.Write("thistle.ans", "root art\r\n");  // where the art viewer looks without "cd ansi"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Pc().console.clear();
    Keys(c.keys);
    c.entry();
    int reported = 0;
    const std::string line = "Could not execute COMMAND.COM\r\n\r\n";
    for (std::size_t at = 0; (at = fake::Pc().console.find(line, at)) != std::string::npos;
         at += line.size()) {
      reported++;
    }
    EXPECT_EQ(reported, c.commands);
    EXPECT_EQ(Where(), "/");
  }
}

// ---- The main menu's dispatch ----------------------------------------------------------------

TEST_F(Entries, MainMenuOpensEachEntryAndTakesTheKeyTheViewerLeft) {
  // The opening pictures swallow keys; these arrive once the main menu waits.
  std::int64_t at = kStartMs + 12000;
  for (char k : std::string("11\x1b" "3" "2e" "3e" "4")) {
    fake::AddKey(at, static_cast<std::uint8_t>(k));
  }
  on_program = [](const std::string& command) {
    if (command == "vorn.exe") fake::AddKeysNow("5");  // the key that ended the viewer
  };
  MainMenu();
  std::vector<std::string> shown;
  for (const std::string& s : Story()) {
    if (s.rfind("show ", 0) == 0) shown.push_back(s.substr(5));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"vorn1", "vorn2", "vorn3", "menu", "ansi", "ansi",
                                             "menu", "gifs", "menu", "music", "menu", "menu",
                                             "vorn4", "vornd1", "vornd2"}));
  EXPECT_EQ(MenuRunning, 0);
  EXPECT_EQ(Where(), "/");
}

}  // namespace
