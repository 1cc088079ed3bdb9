// The module writers, read back by libopenmpt: every format must play a note at its pitch and
// keep the song's speed, tempo and early pattern end.
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "pack/music/song.h"
#include "pack/music/synth.h"

namespace {

using music::Cell;
using music::Song;
using Writer = std::function<std::vector<std::uint8_t>(const Song&)>;

struct Format {
  const char* name;
  Writer write;
  int channels;
};
const Format kFormats[] = {
    {"mod", music::WriteMod, 4}, {"s3m", music::WriteS3m, 6}, {"mtm", music::WriteMtm, 6}};

openmpt_module* Open(const std::vector<std::uint8_t>& bytes) {
  return openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                            nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                            nullptr, nullptr);
}

// One looped sine (middle C at 8363 Hz) on channel 1, the note given on row 0.
Song OneNote(int channels, int midi) {
  Song s;
  s.channels = channels;
  s.samples = {music::Tone("sine", music::Wave::kSine, 32, 0, 64)};
  int p = s.AddPattern();
  s.At(p, 0, 1) = Cell{midi, 1, -1};
  s.orders = {p};
  return s;
}

// Frequency from rising zero crossings over one second, after the first tenth.
double MeasuredHz(openmpt_module* mod) {
  std::vector<std::int16_t> buf(48000);
  EXPECT_EQ(openmpt_module_read_mono(mod, 48000, buf.size(), buf.data()), buf.size());
  int crossings = 0;
  for (std::size_t i = 4801; i < buf.size(); ++i) crossings += buf[i - 1] < 0 && buf[i] >= 0;
  return crossings / 0.9;
}

TEST(ModuleWriters, NotesSoundAtTheirPitch) {
  struct Note {
    int midi;
    double hz;
  };
  for (const Format& f : kFormats) {
    for (Note n : {Note{60, 261.6}, Note{69, 440.0}, Note{81, 880.0}, Note{52, 164.8}}) {
      SCOPED_TRACE(std::string(f.name) + " note " + std::to_string(n.midi));
      openmpt_module* mod = Open(f.write(OneNote(f.channels, n.midi)));
      ASSERT_NE(mod, nullptr);
      // MOD plays at the Amiga's 8287 Hz, a shade flat of the others' 8363 Hz.
      EXPECT_NEAR(MeasuredHz(mod), n.hz, n.hz * 0.015);
      openmpt_module_destroy(mod);
    }
  }
}

TEST(ModuleWriters, SpeedTempoAndAnEarlyPatternEndSetTheLength) {
  struct Case {
    int speed, tempo, break_after;
    double seconds;  // rows * speed * 2.5 / tempo
  };
  for (const Format& f : kFormats) {
    for (Case c : {Case{6, 125, -1, 7.68}, Case{3, 150, 31, 1.6}, Case{8, 100, 15, 3.2}}) {
      SCOPED_TRACE(std::string(f.name) + " speed " + std::to_string(c.speed));
      Song s = OneNote(f.channels, 60);
      s.speed = c.speed, s.tempo = c.tempo;
      s.patterns[0].break_after = c.break_after;
      // A second pattern after the break, so the song does not simply end there.
      int p = s.AddPattern();
      s.At(p, 0, 1) = Cell{62, 1, -1};
      s.orders = {0, p};
      openmpt_module* mod = Open(f.write(s));
      ASSERT_NE(mod, nullptr);
      double second = c.seconds + 64 * c.speed * 2.5 / c.tempo;
      EXPECT_NEAR(openmpt_module_get_duration_seconds(mod), second, 0.05);
      openmpt_module_destroy(mod);
    }
  }
}

TEST(ModuleWriters, VolumesAndCutsReachThePlayer) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    Song s = OneNote(f.channels, 60);
    s.At(0, 16, 1) = Cell{music::kNoNote, 0, 16};   // a quarter of full volume
    s.At(0, 32, 1) = Cell{music::kNoteCut, 0, -1};  // silence
    openmpt_module* mod = Open(f.write(s));
    ASSERT_NE(mod, nullptr);
    // Played straight through: rows last 0.12 s at the default speed and tempo.
    std::vector<std::int16_t> buf(48000 * 6);
    ASSERT_EQ(openmpt_module_read_mono(mod, 48000, buf.size(), buf.data()), buf.size());
    auto rms_at = [&](int row) {
      std::size_t from = static_cast<std::size_t>(row * 0.12 * 48000), n = 0.8 * 48000;
      double sum = 0;
      for (std::size_t i = from; i < from + n; ++i) sum += double(buf[i]) * buf[i];
      return std::sqrt(sum / n);
    };
    double full = rms_at(4), quarter = rms_at(20), cut = rms_at(36);
    EXPECT_GT(full, 1000);
    EXPECT_NEAR(quarter / full, 0.25, 0.05);
    EXPECT_LT(cut, 10);
    openmpt_module_destroy(mod);
  }
}

TEST(ModuleWriters, SongsAFormatCannotHoldAreRefused) {
  Song too_high = OneNote(4, 60 + 24);  // above B-3, the top of a MOD's range
  EXPECT_THROW(music::WriteMod(too_high), std::invalid_argument);
  EXPECT_THROW(music::WriteMod(OneNote(6, 60)), std::invalid_argument);  // M.K. is 4 channels
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    Song s = OneNote(f.channels, 60);
    s.At(0, 0, 1).sample = 2;  // there is only one
    EXPECT_THROW(f.write(s), std::invalid_argument);
    s.At(0, 0, 1).sample = 0;  // a note needs its sample
    EXPECT_THROW(f.write(s), std::invalid_argument);
    s = OneNote(f.channels, 60);
    s.orders = {1};
    EXPECT_THROW(f.write(s), std::invalid_argument);
  }
}

}  // namespace
