// The demo pack's modules and the module player. dmp runs as a process, rendering to WAV
// (DMP_WAV), or with a sound driver that does not exist, so no sound device is needed.
#include <libopenmpt/libopenmpt.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outside/dmp/memory.h"
#include "outside/dmp/player.h"
#include "outside/dmp/render.h"
#include "outside/dmp/status.h"
#include "tests/support/modules.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/vgaterm.h"
#include "tests/support/wav.h"

namespace fs = std::filesystem;

namespace {

const char* const kModules[] = {"drift.mtm",  "lodestar.s3m", "meadow1.s3m",
                                "bramble.s3m", "cascade.mod", "ferrous.mod",
                                "tundra.mod",  "sorrel.s3m",  "zephyr.s3m"};

using support::ReadFile;

// Runs a program outside vgaterm with extra environment settings ("NAME=value"). Its input is a
// keyboard nobody types on: a pipe kept open until it ends. A run longer than 20 s is killed.
support::Result RunProgram(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {}) {
  return support::Run({.argv = argv, .env = env, .unset = {"VGATERM"}, .input = ""}, 20000);
}

struct Wav {
  bool valid = false;
  int format = 0, channels = 0, rate = 0, byte_rate = 0, block_align = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

unsigned U16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
unsigned U32(const std::string& s, std::size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }

Wav ParseWav(const std::string& bytes) {
  Wav w;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
      bytes.compare(36, 4, "data") != 0 || U32(bytes, 4) != bytes.size() - 8 ||
      U32(bytes, 40) != bytes.size() - 44)
    return w;
  w.valid = true;
  w.format = U16(bytes, 20), w.channels = U16(bytes, 22), w.rate = U32(bytes, 24);
  w.byte_rate = U32(bytes, 28), w.block_align = U16(bytes, 32), w.bits = U16(bytes, 34);
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    w.samples.push_back(static_cast<std::int16_t>(U16(bytes, i)));
  return w;
}

double Rms(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// Frequency from rising zero crossings over `seconds` of mono samples from `from_s` on.
double MeasuredHz(const std::vector<std::int16_t>& mono, int rate, double from_s, double seconds) {
  const std::size_t from = static_cast<std::size_t>(from_s * rate);
  const std::size_t to = std::min(mono.size(), from + static_cast<std::size_t>(seconds * rate));
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) crossings += mono[i - 1] < 0 && mono[i] >= 0;
  return crossings / seconds;
}

// One directory of modules written by mkmodules, shared by all tests.
class DmpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<support::ScratchDir>("dmp_test");
    dir_ = scratch_->path();
    support::Result made = RunProgram({MKMODULES_EXE, (dir_ / "music").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    support::WriteFile(dir_ / "notes.txt", "These are words, not a module.\r\n");
    const std::vector<std::uint8_t> three = testmodules::ThreeSongs();
    support::WriteFile(dir_ / "three.s3m", std::string(three.begin(), three.end()));
    support::WriteFile(dir_ / "looping.it", testmodules::LoopingModule(65000));
    support::WriteFile(dir_ / "busy.it", testmodules::BusyModule());
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  static fs::path Module(const char* name) { return dir_ / "music" / name; }
  static support::Result Dmp(std::vector<std::string> args,
                             const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), DMP_EXE);
    return RunProgram(args, env);
  }
  // Renders to `wav` as the tests do: the file named in the environment, never an option.
  static support::Result Render(const fs::path& wav, std::vector<std::string> args) {
    return Dmp(std::move(args), {"DMP_WAV=" + wav.string()});
  }
  static inline std::unique_ptr<support::ScratchDir> scratch_;
  static inline fs::path dir_;
};

TEST_F(DmpTest, EveryModuleLoadsInItsFormatAndIsNeitherShortNorSilent) {
  for (const char* name : kModules) {
    SCOPED_TRACE(name);
    dmp::Module m;
    std::string reason;
    ASSERT_TRUE(dmp::LoadModule(Module(name).string(), m, reason)) << reason;
    const char* type = openmpt_module_get_metadata(m.mod, "type");
    EXPECT_EQ(fs::path(name).extension().string(), std::string(".") + type);
    openmpt_free_string(type);
    if (fs::path(name).extension() == ".mod") {
      EXPECT_EQ(m.channels, 4);
    }
    EXPECT_FALSE(m.title.empty());
    std::vector<dmp::Song> songs;
    ASSERT_TRUE(dmp::MeasureSongs(m.bytes, songs));
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_GE(songs[0].length_s, 20);
    EXPECT_LE(songs[0].length_s, 60);
    // Heard all the way through: every ten-second stretch has sound.
    std::vector<std::int16_t> buf(2 * 44100 * 10);
    for (double at = 0; at + 10 <= songs[0].length_s; at += 10) {
      std::size_t got = dmp::ReadFrames(m, 44100, 2, buf.data(), 44100 * 10);
      ASSERT_EQ(got, 44100u * 10);
      EXPECT_GT(Rms(buf), 1000) << "at " << at << " s";
    }
  }
}

TEST_F(DmpTest, ModulesAreWrittenTheSameEveryTime) {
  fs::path again = dir_ / "again";
  ASSERT_EQ(RunProgram({MKMODULES_EXE, again.string()}).exit_code, 0);
  for (const char* name : kModules)
    EXPECT_EQ(ReadFile(again / name), ReadFile(Module(name))) << name;
}

TEST_F(DmpTest, MkmodulesRefusesWhatItCannotDo) {
  fs::path blocker = dir_ / "notes.txt";  // a file where a folder should be
  struct Case {
    std::vector<std::string> args;
    int code;  // 2 for a usage error
    std::string err_start;
  };
  const Case cases[] = {
      {{}, 2, "usage: mkmodules OUTDIR\n"},
      {{"a", "b"}, 2, "usage: mkmodules OUTDIR\n"},
      {{(blocker / "music").string()}, 1, "mkmodules: " + (blocker / "music").string() + ": "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), MKMODULES_EXE);
    support::Result run = RunProgram(argv);
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // A folder in the place of the first module: its scratch file is written, then cannot be
  // renamed, and must be gone.
  fs::path blocked = dir_ / "blocked";
  fs::create_directories(blocked / "drift.mtm" / "inside");
  support::Result run = RunProgram({MKMODULES_EXE, blocked.string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("mkmodules: " + (blocked / "drift.mtm").string() + ": ", 0), 0u)
      << run.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(blocked)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"drift.mtm"});
}

TEST_F(DmpTest, RendersEachModuleAtTheAskedRateAndChannels) {
  struct Case {
    const char* rate;
    int channels;
  };
  for (Case c : {Case{"22050", 1}, Case{"48000", 2}}) {
    for (const char* name : kModules) {
      SCOPED_TRACE(std::string(name) + " at " + c.rate);
      fs::path wav = dir_ / "out.wav";
      fs::remove(wav);  // DMP_WAV never writes over a file
      support::Result run = Render(wav, {std::string("-s") + c.rate,
                                         "-c" + std::to_string(c.channels), "-t", "3",
                                         Module(name).string()});
      ASSERT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.err, "");
      Wav w = ParseWav(ReadFile(wav));
      ASSERT_TRUE(w.valid);
      int rate = std::atoi(c.rate);
      EXPECT_EQ(w.format, 1);
      EXPECT_EQ(w.channels, c.channels);
      EXPECT_EQ(w.rate, rate);
      EXPECT_EQ(w.bits, 16);
      EXPECT_EQ(w.block_align, 2 * c.channels);
      EXPECT_EQ(w.byte_rate, rate * 2 * c.channels);
      EXPECT_EQ(w.samples.size(), static_cast<std::size_t>(3 * rate * c.channels));
      EXPECT_GT(Rms(w.samples), 1000);
    }
  }
}

TEST_F(DmpTest, UnusableSettingsFallBackToTheDefaultWithANote) {
  struct Case {
    std::vector<std::string> settings;
    int rate, channels;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {{"-s", "-c"}, 44100, 2, ""},
      {{"-s8000", "-c1"}, 8000, 1, ""},
      {{"-s96000", "-c2"}, 96000, 2, ""},
      {{"-S22050", "-C1"}, 22050, 1, ""},  // as a DOS user may type them
      {{"-s7999"}, 44100, 2, "dmp: rate \"7999\" is not 8000-96000 Hz, using 44100\n"},
      {{"-s96001", "-c1"}, 44100, 1, "dmp: rate \"96001\" is not 8000-96000 Hz, using 44100\n"},
      {{"-sfast"}, 44100, 2, "dmp: rate \"fast\" is not 8000-96000 Hz, using 44100\n"},
      {{"-c3", "-s11025"}, 11025, 2, "dmp: channels \"3\" is not 1 or 2, using 2\n"},
      {{"-c0"}, 44100, 2, "dmp: channels \"0\" is not 1 or 2, using 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings[0]);
    fs::path wav = dir_ / "fallback.wav";
    fs::remove(wav);  // DMP_WAV never writes over a file
    std::vector<std::string> args = c.settings;
    args.insert(args.end(), {"-t", "0.5", Module("cascade.mod").string()});
    support::Result run = Render(wav, args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, c.note);
    Wav w = ParseWav(ReadFile(wav));
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.channels, c.channels);
  }
}

TEST_F(DmpTest, BadArgumentsExitWith2AndBadFilesWith1) {
  fs::path wav = dir_ / "bad.wav";
  std::string missing = (dir_ / "music" / "absent.s3m").string();
  std::string text = (dir_ / "notes.txt").string();
  std::string music = (dir_ / "music").string();
  std::string cascade = Module("cascade.mod").string();
  // Nothing writes to the FIFO: opening it to read would wait for good.
  std::string fifo = (dir_ / "pipe.mod").string(), zero = (dir_ / "zero.mod").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  std::string usage = "usage: dmp [-sRATE] [-cCHANNELS] [-t SECONDS] FILE\n";
  const std::vector<std::string> render = {"DMP_WAV=" + wav.string()};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;  // 2 for a usage error, 1 for a file that cannot be played
    std::string err;
  };
  const Case cases[] = {
      {{}, {}, 2, "dmp: no module file given\n" + usage},
      {{"-x", cascade}, {}, 2, "dmp: unknown option -x\n" + usage},
      {{cascade, cascade}, {}, 2, "dmp: more than one file: " + cascade + ", " + cascade + "\n" + usage},
      {{cascade, "-t"}, {}, 2, "dmp: -t needs a value\n" + usage},
      {{"-t", "0", cascade}, render, 2, "dmp: -t wants seconds, more than 0 and at most 3600: 0\n" + usage},
      {{"-tsoon", cascade}, render, 2, "dmp: -t wants seconds, more than 0 and at most 3600: soon\n" + usage},
      {{missing}, render, 1, "dmp: " + missing + ": No such file or directory\n"},
      {{text}, render, 1, "dmp: " + text + ": not a module libopenmpt can play\n"},
      {{music}, render, 1, "dmp: " + music + ": Is a directory\n"},
      {{fifo}, {}, 1, "dmp: " + fifo + ": not a regular file\n"},
      {{zero}, render, 1, "dmp: " + zero + ": not a regular file\n"},
      {{cascade}, {"DMP_WAV=" + missing + "/x.wav"}, 1, "dmp: " + missing + "/x.wav: No such file or directory\n"},
      // Writing is no option: a pack's settings line reaches the command line.
      {{"-w", wav.string(), cascade}, {}, 2, "dmp: unknown option -w\n" + usage},
      {{"-W" + wav.string(), "-t", "1", cascade}, {}, 2, "dmp: unknown option -W" + wav.string() + "\n" + usage},
      {{"-s96000", "-w", wav.string(), "-c2", cascade}, render, 2, "dmp: unknown option -w\n" + usage},
      {{missing}, {}, 1, "dmp: " + missing + ": No such file or directory\n"},
      {{"-s22050", cascade}, {"SDL_AUDIODRIVER=no-such-driver"}, 1, ""},
      // Named as inside vgaterm, but no device of vgaterm's.
      {{"-t", "1", cascade}, {"VGATERM_SOUND=none"}, 1,
       "dmp: " + cascade + ": no audio device: VGATERM_SOUND=none is not vgaterm's sound device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    fs::remove(wav);
    support::Result run = Dmp(c.args, c.env);
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_EQ(run.out, "");
    if (c.err.empty()) {
      // SDL words the reason its own way; the line starts the same as ours.
      EXPECT_EQ(run.err.rfind("dmp: " + cascade + ": no audio device: ", 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(fs::exists(wav)) << "a failed run left its WAV file";
  }
}

// DMP_WAV makes a new file only: not over a file, nor through a link to one.
TEST_F(DmpTest, WavOutputNeverReplacesAFile) {
  fs::path wav = dir_ / "kept.wav", link = dir_ / "link.wav", dangling = dir_ / "dangling.wav";
  support::WriteFile(wav, "precious");
  fs::remove(link);
  fs::create_symlink(wav, link);
  fs::remove(dangling);
  fs::create_symlink(dir_ / "made-through-a-link.wav", dangling);
  std::string cascade = Module("cascade.mod").string();
  for (const fs::path& target : {wav, link, dangling}) {
    SCOPED_TRACE(target.string());
    support::Result run = Render(target, {"-t", "1", cascade});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "dmp: " + target.string() + ": File exists\n");
  }
  EXPECT_EQ(ReadFile(wav), "precious");
  EXPECT_FALSE(fs::exists(dir_ / "made-through-a-link.wav"));
}

// Damaged files either still play or give the one line; never a crash or a hang.
TEST_F(DmpTest, DamagedModulesPlayOrGiveTheErrorLine) {
  struct Case {
    const char* module;
    std::size_t keep;     // bytes kept from the start
    std::size_t flip_at;  // a byte inverted every this many, 0 for none
    bool must_fail;       // too little left for any header
  };
  const Case cases[] = {
      {"cascade.mod", 0, 0, true},        {"cascade.mod", 600, 0, true},
      {"lodestar.s3m", 40, 0, true},      {"drift.mtm", 20, 0, true},
      {"cascade.mod", 1084, 0, false},    {"cascade.mod", 5000, 0, false},
      {"lodestar.s3m", 96, 0, false},     {"lodestar.s3m", 3000, 0, false},
      {"drift.mtm", 66, 0, false},        {"drift.mtm", 4000, 0, false},
      {"cascade.mod", 1 << 20, 97, false}, {"sorrel.s3m", 1 << 20, 13, false},
      {"drift.mtm", 1 << 20, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " kept " + std::to_string(c.keep) + " flip " +
                 std::to_string(c.flip_at));
    std::string bytes = ReadFile(Module(c.module)).substr(0, c.keep);
    for (std::size_t i = c.flip_at; c.flip_at > 0 && i < bytes.size(); i += c.flip_at)
      bytes[i] = static_cast<char>(~bytes[i]);
    fs::path damaged = dir_ / (std::string("damaged") + fs::path(c.module).extension().string());
    support::WriteFile(damaged, bytes);
    fs::path wav = dir_ / "damaged.wav";
    fs::remove(wav);  // DMP_WAV never writes over a file
    support::Result run = Render(wav, {"-t", "2", damaged.string()});
    if (run.exit_code == 0 && !c.must_fail) {
      EXPECT_TRUE(ParseWav(ReadFile(wav)).valid);
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, "dmp: " + damaged.string() + ": not a module libopenmpt can play\n");
    }
  }
}

// Played through SDL's dummy driver, which needs no sound hardware.
TEST_F(DmpTest, PlaysWithAStatusScreenAndLeavesItCleared) {
  support::Result run = Dmp({"-s5", "-c1", "-t", "1", Module("cascade.mod").string()},
                      {"SDL_AUDIODRIVER=dummy"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string note = "dmp: rate \"5\" is not 8000-96000 Hz, using 44100";
  EXPECT_EQ(run.err, note + "\n");
  for (std::string shown : {std::string("cascade falls"), std::string("ProTracker MOD (M.K.)"),
                            std::string("4 in the module"), std::string("44100 Hz mono"),
                            std::string("order 0/"), std::string("/ 0:49"),
                            std::string("ESC stop"), note})
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
  // The last thing shown is a cleared screen, whatever a terminal needs around the clear.
  std::size_t clear = run.out.rfind("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_GT(clear, run.out.rfind("Position"));
  EXPECT_EQ(run.out.find_first_not_of("\x1b[0123456789;HJm", clear), std::string::npos)
      << run.out.substr(clear);
}

// The menu names files as DOS does, without regard to case.
TEST_F(DmpTest, FindsTheModuleWithoutRegardToCase) {
  fs::path wav = dir_ / "case.wav";
  support::Result run = Render(wav, {"-t", "1", (dir_ / "MUSIC" / "Tundra.MOD").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_GT(Rms(ParseWav(ReadFile(wav)).samples), 1000);
}

// The keys as they come from the PC's keyboard: through vgaterm, headless.
TEST_F(DmpTest, KeysSkipOrdersPauseAndStopInsideVgaterm) {
  auto shot = [](int n) { return (dir_ / ("screen" + std::to_string(n) + ".txt")).string(); };
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {DMP_EXE, "-s", "-c", Module("sorrel.s3m").string()};
  h.script = "wait 1.5\nkey right right\nwait 1\ntext " + shot(1) +
             "\nkey space\nwait 1\ntext " + shot(2) + "\nkey left\nwait 1\ntext " + shot(3) +
             "\nkey esc\n";
  h.script_file = (dir_ / "keys.script").string();
  h.text = shot(4);
  h.run.env = {"SDL_AUDIODRIVER=dummy"};
  h.run.unset = {"VGATERM"};
  h.run.input = "";
  const support::HeadlessResult run = support::RunHeadless(h);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string skipped = ReadFile(shot(1)), paused = ReadFile(shot(2)), back = ReadFile(shot(3));
  EXPECT_NE(skipped.find("Sorrel Lane"), std::string::npos) << skipped;
  EXPECT_NE(skipped.find("order 2/6"), std::string::npos) << skipped;
  EXPECT_EQ(skipped.find("(paused)"), std::string::npos) << skipped;
  EXPECT_NE(paused.find("(paused)"), std::string::npos) << paused;
  EXPECT_NE(back.find("order 1/6   row 0/63"), std::string::npos) << back;
  // ESC ends it, the screen cleared.
  const std::string& end = run.text;
  EXPECT_EQ(end.find_first_not_of(" \n"), std::string::npos) << end;
}

// Inside vgaterm the sound goes to vgaterm's sound device: recorded headless, it is the
// module's sound, and a pause is silence until the player goes on.
TEST_F(DmpTest, PlaysThroughVgatermsSoundDeviceWhereAPauseIsSilence) {
  const fs::path heard = dir_ / "heard.wav", rendered = dir_ / "rendered.wav";
  fs::remove(rendered);  // DMP_WAV never writes over a file
  const std::string cascade = Module("cascade.mod").string();
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {DMP_EXE, "-s22050", "-c1", cascade};
  h.script = "wait 1.5\nkey space\nwait 1\nkey space\nwait 1\nkey esc\n";
  h.script_file = (dir_ / "sound.script").string();
  h.options = {"--audio", heard.string()};
  h.run.unset = {"VGATERM"};
  h.run.input = "";
  const support::HeadlessResult run = support::RunHeadless(h);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(Render(rendered, {"-s22050", "-c1", "-t", "4", cascade}).exit_code, 0);

  const support::Wav w = support::ReadWav(heard.string());
  ASSERT_TRUE(w.valid);
  EXPECT_EQ(w.rate, 22050u);
  EXPECT_EQ(w.channels, 1u);
  // Sound, the pause's silence, sound again.
  const std::vector<double> env = support::Envelope(w, 10);
  const auto silent = std::find(env.begin(), env.end(), 0.0);
  const auto back = std::find_if(silent, env.end(), [](double v) { return v > 0; });
  ASSERT_NE(back, env.end());
  EXPECT_GE(silent - env.begin(), 100) << "less than a second before the pause";
  EXPECT_GE(back - silent, 50) << "less than half a second of pause";
  EXPECT_GE(env.end() - back, 50) << "less than half a second after it";
  // Until the pause, the module as dmp renders it.
  const std::vector<double> before(env.begin(), silent);
  const support::Likeness like =
      support::BestLikeness(before, support::Envelope(support::ReadWav(rendered.string()), 10),
                            20, 100);
  EXPECT_GT(like.correlation, 0.9) << "at an offset of " << like.offset << " windows";
}

// A module of three songs: each measured with its own length and start, and played in turn,
// a song's time counted from its own start; the skips stay within what the songs allow.
TEST_F(DmpTest, ThreeSongsAreMeasuredAndSkippedBetween) {
  dmp::Module m;
  std::string reason;
  ASSERT_TRUE(dmp::LoadModule((dir_ / "three.s3m").string(), m, reason)) << reason;
  std::vector<dmp::Song> songs;
  ASSERT_TRUE(dmp::MeasureSongs(m.bytes, songs));
  ASSERT_EQ(songs.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(songs[i].length_s, testmodules::kSongPatterns[i] * testmodules::kPatternSeconds, 0.05);
    EXPECT_EQ(songs[i].order, testmodules::kSongStarts[i]);
    EXPECT_EQ(songs[i].row, 0);
  }

  dmp::Player player(m, 22050, 1, 0);
  // Nothing to skip to before the songs are known.
  player.SkipSong(1);
  player.SkipOrder(1);
  EXPECT_EQ(player.Where().song, 0);
  EXPECT_EQ(player.Where().songs, 0);
  EXPECT_EQ(player.Where().order, 0);
  player.SetSongs(songs);
  struct Step {
    const char* what;
    int song, order;
    double elapsed_s;  // in the song
  };
  const Step steps[] = {
      {"PgDn", 1, 2, 0},
      {"Right", 1, 3, testmodules::kPatternSeconds},
      {"Left", 1, 2, 0},
      {"Left", 1, 2, 0},  // the song's first order: no further
      {"PgUp", 0, 0, 0},
      {"PgUp", 0, 0, 0},  // the first song starts again
      {"PgDn", 1, 2, 0},
      {"PgDn", 2, 5, 0},
      {"Right", 2, 6, testmodules::kPatternSeconds},
      {"Right", 2, 7, 2 * testmodules::kPatternSeconds},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.what) + " to order " + std::to_string(step.order));
    const std::string w = step.what;
    if (w == "PgDn" || w == "PgUp") player.SkipSong(w == "PgDn" ? 1 : -1);
    else player.SkipOrder(w == "Right" ? 1 : -1);
    const dmp::Player::Place p = player.Where();
    EXPECT_EQ(p.song, step.song);
    EXPECT_EQ(p.songs, 3);
    EXPECT_EQ(p.order, step.order);
    EXPECT_EQ(p.row, 0);
    EXPECT_NEAR(p.elapsed_s, step.elapsed_s, 0.05);
    EXPECT_NEAR(p.length_s, songs[step.song].length_s, 1e-9);
    EXPECT_FALSE(player.Ended());
  }
  // Right on the module's last order ends the last song, and with it the playing.
  player.SkipOrder(1);
  EXPECT_TRUE(player.Ended());
  std::int16_t frame[1];
  EXPECT_EQ(player.Read(frame, 1), 0u);
}

// DMP_WAV renders every song, one after the other, each at its own pitch and length.
TEST_F(DmpTest, RendersEverySongInTurn) {
  const fs::path wav = dir_ / "three.wav";
  fs::remove(wav);
  const support::Result run = Render(wav, {"-s22050", "-c1", (dir_ / "three.s3m").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Wav w = ParseWav(ReadFile(wav));
  ASSERT_TRUE(w.valid);
  // libopenmpt renders each song a tenth of a second past its length.
  EXPECT_NEAR(w.samples.size() / 22050.0, 6 * testmodules::kPatternSeconds + 0.3, 0.05);
  double start = 0;
  for (int song = 0; song < 3; ++song) {
    SCOPED_TRACE("song " + std::to_string(song + 1));
    const double length = testmodules::kSongPatterns[song] * testmodules::kPatternSeconds;
    EXPECT_NEAR(MeasuredHz(w.samples, 22050, start + 1, length - 2), testmodules::kSongHz[song],
                testmodules::kSongHz[song] * 0.015);
    start += length + 0.1;
  }
}

// The status shows the song and its own time and length; PgDn and PgUp move between songs.
TEST_F(DmpTest, PageKeysChangeTheSongInsideVgaterm) {
  auto shot = [](int n) { return (dir_ / ("song" + std::to_string(n) + ".txt")).string(); };
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {DMP_EXE, (dir_ / "three.s3m").string()};
  h.script = "wait 1.2\ntext " + shot(1) + "\nkey pgdn\nwait 1.2\ntext " + shot(2) +
             "\nkey pgdn\nwait 1.2\ntext " + shot(3) + "\nkey pgup pgup pgup\nwait 1.2\ntext " +
             shot(4) + "\nkey esc\n";
  h.script_file = (dir_ / "songs.script").string();
  h.run.env = {"SDL_AUDIODRIVER=dummy"};
  h.run.unset = {"VGATERM"};
  h.run.input = "";
  const support::HeadlessResult run = support::RunHeadless(h);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  struct Shown {
    int shot;
    const char* place;
    const char* time;
  };
  // PgUp on the first song starts it again.
  for (Shown c : {Shown{1, "song 1/3   order 0/7", "0:01 / 0:07"}, {2, "song 2/3   order 2/7", "0:01 / 0:15"},
                  {3, "song 3/3   order 5/7", "0:01 / 0:23"}, {4, "song 1/3   order 0/7", "0:01 / 0:07"}}) {
    const std::string text = ReadFile(shot(c.shot));
    EXPECT_NE(text.find(c.place), std::string::npos) << text;
    EXPECT_NE(text.find(c.time), std::string::npos) << text;
  }
}

// A 66 KB module that libopenmpt would take about 30 GB to make: dmp stops at its memory
// bound and says so in one line, rendering or playing in vgaterm as the music menu does.
TEST_F(DmpTest, AModuleThatNeedsGigabytesIsTooLargeToPlay) {
  const std::string looping = (dir_ / "looping.it").string();
  const fs::path wav = dir_ / "looping.wav";
  fs::remove(wav);
  const support::Result run = Render(wav, {looping});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "dmp: " + looping + ": too large to play\n");
  EXPECT_FALSE(fs::exists(wav));
#ifndef __SANITIZE_ADDRESS__  // whose red zones and quarantine hold much more than is allocated
  EXPECT_LT(run.max_rss_kb, static_cast<long>(dmp::kMemoryBudget >> 10) + 128 * 1024);
#endif

  // The line stays on the screen until a key or for a few seconds, then the player ends.
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {DMP_EXE, looping};
  h.timeout_s = 30;
  h.text = (dir_ / "looping.txt").string();
  h.run.unset = {"VGATERM"};
  h.run.input = "";
  const support::HeadlessResult shown = support::RunHeadless(h);
  EXPECT_EQ(shown.exit_code, 1);
  EXPECT_NE(shown.text.find("dmp: " + looping + ": too large to play"), std::string::npos)
      << shown.text;
}

// A module whose songs take libopenmpt minutes to measure: the measuring is given up, and the
// first song is what plays (and is rendered), with one line saying so.
TEST_F(DmpTest, SongsPastTheMeasuringBoundPlayTheFirstAlone) {
  const std::string busy = (dir_ / "busy.it").string();
  const fs::path wav = dir_ / "busy.wav";
  fs::remove(wav);
  const support::Result run = Render(wav, {"-s22050", "-c1", busy});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err,
            "dmp: " + busy + ": songs not measured (past the player's bounds): only the first plays\n");
  const Wav w = ParseWav(ReadFile(wav));
  ASSERT_TRUE(w.valid);
  // 16 rows at speed 6 and tempo 125, and libopenmpt's tenth of a second after them.
  EXPECT_NEAR(w.samples.size() / 22050.0, 16 * 6 * 0.02 + 0.1, 0.05);
}

// Esc and Ctrl-Break end the player while its song thread waits for a measuring that never
// ends (its process stopped, as a machine too busy to run it would): at once, and the
// measuring process with it.
TEST_F(DmpTest, EscAndCtrlBreakEndItWhileItsSongsAreMeasured) {
  for (const bool esc : {true, false}) {
    SCOPED_TRACE(esc ? "Esc" : "Ctrl-Break");
    support::Process dmp({.argv = {DMP_EXE, (dir_ / "busy.it").string()},
                          .env = {"SDL_AUDIODRIVER=dummy"},
                          .unset = {"VGATERM"},
                          .input = ""});
    pid_t measuring = 0;
    ASSERT_TRUE(support::WaitUntil([&] { return (measuring = support::FindBelow(dmp.pid(), "dmp")) != 0; }, 5000));
    ASSERT_EQ(::kill(measuring, SIGSTOP), 0);
    // The first song (about 2 s) plays to its end, and then the song thread waits.
    ASSERT_TRUE(dmp.ReadUntil("0:01 / ?:??", 5000)) << dmp.result().out;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (esc) dmp.Type("\x1b");
    else dmp.Signal(SIGINT);
    const support::Result& run = dmp.Wait(5000);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, esc ? 0 : 255);
    if (!esc) {
      ASSERT_GE(run.out.size(), 4u);
      EXPECT_EQ(run.out.substr(run.out.size() - 4), "^C\r\n");
    }
    EXPECT_TRUE(support::WaitUntil([&] { return support::Ended(measuring); }, 2000));
  }
}

// What a program writes to a terminal it runs on (standard error too), the terminal's name as
// a DOS program's would be.
struct OnTerminal {
  int exit_code = -1;
  std::string shown;
};
OnTerminal RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  support::Pty pty(80, 25);
  support::Process p({.argv = argv, .env = env, .unset = {"VGATERM"}, .err_file = "/dev/tty",
                      .terminal = &pty});
  while (!p.Ended()) pty.Read(50);
  pty.Drain();
  return {p.Wait(0).exit_code, pty.output()};
}

// A file name or a setting that holds an OSC 52 string (the clipboard's) is drawn with its
// controls visible, in the status screen and in every line on standard error; a C1 control
// (U+009D, OSC) the same on the terminal. Nothing of it reaches the terminal as a control.
TEST_F(DmpTest, NamesAndSettingsShowTheirControlsOnATerminal) {
  const std::string osc = "\x1b]52;c;aGk=\x07", osc_shown = "^[]52;c;aGk=^G";
  const std::string c1 = "\xc2\x9d" "52;c;aGk=\xc2\x9c", c1_shown = "M-^]52;c;aGk=M-^\\";
  const fs::path played = dir_ / ("clip" + osc + ".mod");
  fs::copy_file(Module("cascade.mod"), played, fs::copy_options::overwrite_existing);
  const std::string missing = (dir_ / ("gone" + c1 + ".mod")).string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> shown;  // each must be there
  };
  const Case cases[] = {
      {{"-t", "0.5", played.string()}, 0, {"clip" + osc_shown + ".mod", "cascade falls"}},
      {{"-s" + osc, "-t", "0.5", played.string()}, 0, {"dmp: rate \"" + osc_shown + "\" is not"}},
      {{missing}, 1, {"dmp: " + (dir_ / ("gone" + c1_shown + ".mod")).string() + ": No such file"}},
      {{"-x" + osc, played.string()}, 2, {"dmp: unknown option -x" + osc_shown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), DMP_EXE);
    const OnTerminal run = RunOnTerminal(argv, {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(run.exit_code, c.code) << run.shown;
    for (const std::string& text : c.shown) EXPECT_NE(run.shown.find(text), std::string::npos) << run.shown;
    EXPECT_EQ(run.shown.find("\x1b]"), std::string::npos) << run.shown;
    EXPECT_EQ(run.shown.find('\x07'), std::string::npos) << run.shown;
    EXPECT_EQ(run.shown.find("\xc2\x9d"), std::string::npos) << run.shown;
  }
}

TEST(DmpStatus, TimesAndLevelBars) {
  struct TimeCase {
    double s;
    const char* text;
  };
  for (TimeCase c : {TimeCase{0, "0:00"}, {-3, "0:00"}, {59.99, "0:59"}, {61, "1:01"},
                     {3599, "59:59"}, {3661, "1:01:01"}, {NAN, "?:??"}, {INFINITY, "?:??"},
                     {1e300, "?:??"}})
    EXPECT_EQ(dmp::FormatTime(c.s), c.text) << c.s;
  struct LevelCase {
    float level;
    int lit;
  };
  // 48 dB over 64 cells: -24 dB is half, -48 dB and below is none.
  for (LevelCase c : {LevelCase{0, 0}, {1, 64}, {2, 64}, {0.0631f, 32}, {0.00398f, 0}, {0.001f, 0}})
    EXPECT_EQ(dmp::LitCells(c.level, 64), c.lit) << c.level;
}

TEST(DmpStatus, RedrawWritesOnlyTheLinesThatChanged) {
  dmp::Status s;
  s.file = "lodestar.s3m";
  s.title = "Lodestar";
  s.format = "Scream Tracker 3";
  s.module_channels = 8;
  s.orders = 9;
  s.songs = 2;
  s.length_s = 47.3;
  dmp::Screen first = dmp::DrawStatus(s);
  s.row = 17;
  s.elapsed_s = 12.5;
  dmp::Screen second = dmp::DrawStatus(s);

  std::string bytes = dmp::Redraw(first, second);
  for (int row = 1; row <= dmp::kScreenRows; ++row) {
    bool rewritten = bytes.find("\x1b[" + std::to_string(row) + ";1H") != std::string::npos;
    EXPECT_EQ(rewritten, row == 6 || row == 7) << "row " << row;
  }
  EXPECT_NE(bytes.find("order 0/8   row 17/63"), std::string::npos);
  EXPECT_NE(bytes.find("0:12 / 0:47"), std::string::npos);
  EXPECT_EQ(dmp::Redraw(second, second), "");
  // From a blank screen every drawn line is written, the full-width header without a clear.
  std::string all = dmp::Redraw(dmp::Screen{}, second);
  EXPECT_NE(all.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(all.find("Lodestar"), std::string::npos);
  EXPECT_EQ(all.find("lodestar.s3m \x1b[0;37;40m\x1b[K"), std::string::npos);
}

}  // namespace
