// Bad input through the real programs: what reaches the outside programs (the GIF viewer and the
// module player) from a pack.
#include "tests/badinput/badinput.h"

#include <sys/stat.h>

#include <algorithm>

#include "tests/support/gif_bytes.h"

namespace {

using namespace badinput;

// Every path below the scratch folder but out/, where the runs' screens go.
std::vector<std::string> Tree(const std::string& root, const std::string& skip) {
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    paths.push_back(it->path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// ---- Settings lines that name a file to write ----------------------------------------------

struct WriteCase {
  const char* name;
  std::string (*cfg)(const std::string& scratch);
  std::string (*args)(const std::string& scratch);  // as make_pack.py's stand-in records them
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class SettingsNamingAFile : public BadInput, public ::testing::WithParamInterface<WriteCase> {};

// The line's words reach the player as they are (the stand-in shows it), and the player makes
// nothing of them: it has no option that writes. The music menu goes on.
TEST_P(SettingsNamingAFile, ReachThePlayerWhichCreatesNothing) {
  const std::string cfg = GetParam().cfg(dir_.path());
  WriteFile(P("vornuse.cfg"), cfg);
  std::string script = kToMainMenu;
  script += "key 3\nquiet 1\nkey 2\nquiet 1\nkey e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  const std::string args = ReadFile(P("music/args.txt"));
  EXPECT_EQ(args, GetParam().args(dir_.path()));
  fs::remove(P("music/args.txt"));

  // The real player on those words: a usage error, exit code 2, before any file is opened.
  std::vector<std::string> alone = {DMP_EXE};
  for (const std::string& word : support::Lines(args)) alone.push_back(word);
  ASSERT_EQ(Run("quiet 1\n", {}, alone), 2) << Err();
  EXPECT_NE(Err().find("dmp: unknown option -"), std::string::npos) << Err();

  UseReal("dmp", DMP_EXE);
  fs::copy_file(DEMO_PACK_DIR "/music/lodestar.s3m", P("music/lodestar.s3m"));
  const std::vector<std::string> before = Tree(dir_.path(), out_);
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_EQ(Tree(dir_.path(), out_), before);
  EXPECT_EQ(ReadFile(P("vornuse.cfg")), cfg);
  ExpectPackWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Cfg, SettingsNamingAFile,
    ::testing::Values(
        // The player runs in music\: the file would land beside the pack.
        WriteCase{"RelativeOutOfThePack",
                  [](const std::string&) { return std::string("16\r\n96000 -w ../../OUT.wav\r\n"); },
                  [](const std::string&) {
                    return std::string("-s96000\n-w\n../../OUT.wav\n-c16\nlodestar.s3m\n");
                  }},
        WriteCase{"AbsoluteJoined",
                  [](const std::string& scratch) {
                    return "2 -w" + scratch + "/abs.wav -t 3600\r\n22050\r\n";
                  },
                  [](const std::string& scratch) {
                    return "-s22050\n-c2\n-w" + scratch + "/abs.wav\n-t\n3600\nlodestar.s3m\n";
                  }},
        WriteCase{"DosStyleUpperCase",
                  [](const std::string&) { return std::string("2\r\n44100 -W ..\\OUT.WAV\r\n"); },
                  [](const std::string&) {
                    return std::string("-s44100\n-W\n..\\OUT.WAV\n-c2\nlodestar.s3m\n");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A GIF made to keep the viewer busy ------------------------------------------------------

// Thousands of tiny images, each given back as it was, on the largest screen: the viewer shows
// it at once and leaves with the key, and the gallery's picture comes back. (It used to compose
// for over 20 s, reading no key, the screen black.)
TEST_F(BadInput, BusyGifInTheGalleryEndsWithAKey) {
  const std::string gif = P("gifs/nimbus.gif");
  const std::string storm = gifbytes::RestoreStorm(2000);
  WriteFile(gif, storm);
  UseReal("2show", TWOSHOW_EXE);
  std::string script = kToMainMenu;
  script += "key 2\nquiet 1\nkey 1\nquiet 1\nkey space\nquiet 1\nshot " + O("back.png") + "\n";
  script += "key e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  support::Image shot;
  ASSERT_TRUE(support::ReadPng(O("back.png"), shot));
  ASSERT_EQ(shot.width, 320);
  // make_pack.py's gallery picture is colour 1, (40, 40, 200), through the 6-bit DAC.
  EXPECT_EQ(shot.Rgb(160, 100), 0x2828CBu);
  EXPECT_EQ(ReadFile(gif), storm);
  ExpectPackWhole();
}

// ---- A FIFO or a device in the place of a GIF or a module ------------------------------------

struct SpecialCase {
  const char* name;
  bool fifo;        // else a link to /dev/zero
  bool module;      // else a GIF
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class SpecialFile : public BadInput, public ::testing::WithParamInterface<SpecialCase> {};

// Opening a FIFO nobody writes to would wait for good, before any key is read; a device would
// feed the program without end. Either is "not a regular file", and the menu goes on.
TEST_P(SpecialFile, IsNotARegularFileAndTheMenuGoesOn) {
  const SpecialCase& c = GetParam();
  const std::string rel = c.module ? "music/lodestar.s3m" : "gifs/nimbus.gif";
  if (c.fifo) {
    ASSERT_EQ(::mkfifo(P(rel).c_str(), 0600), 0);
  } else {
    fs::create_symlink("/dev/zero", P(rel));
  }
  const std::string exe = c.module ? DMP_EXE : TWOSHOW_EXE;
  std::vector<std::string> alone = {exe, rel};
  if (!c.module) alone.insert(alone.begin() + 1, "/v");
  ASSERT_EQ(Run("quiet 1\n", {}, alone), 1) << Err();
  EXPECT_NE(Err().find(": " + rel + ": not a regular file"), std::string::npos) << Err();

  UseReal(c.module ? "dmp" : "2show", exe);
  std::string script = kToMainMenu;
  // A key for the program's line, then the menu's E.
  script += c.module ? "key 3\nquiet 1\nkey 2\n" : "key 2\nquiet 1\nkey 1\n";
  script += "mode 3\nquiet 0.5\nkey space\nmode 19\nquiet 1\nkey e\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_EQ(fs::symlink_status(P(rel)).type(), c.fifo ? fs::file_type::fifo : fs::file_type::symlink);
  ExpectPackWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Outside, SpecialFile,
    ::testing::Values(SpecialCase{"GifFifo", true, false}, SpecialCase{"GifDevZero", false, false},
                      SpecialCase{"ModuleFifo", true, true},
                      SpecialCase{"ModuleDevZero", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
