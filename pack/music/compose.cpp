#include "pack/music/compose.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "pack/music/synth.h"

namespace music {
namespace {

enum class Format { kMod, kS3m, kMtm };
enum class Bass { kPulse, kRootFifth, kOctaves, kWalk };
enum class Drums { kRock, kFour, kHalf, kBreak };

struct Plan {
  const char* file;
  const char* title;
  Format format;
  int channels;  // 4 for MOD; more for S3M and MTM add a second arpeggio and a pad
  int speed, tempo;
  int root;  // MIDI note of the key's tonic, near middle C
  std::array<int, 7> scale;
  std::array<int, 4> verse, chorus;  // chord roots as scale degrees, one chord per bar
  Wave lead;
  double lead_decay_s;  // 0: sustained lead
  Bass bass;
  Drums drums;
  const char* rhythm;  // the lead's 16 steps per bar: x a note, - a rest, . hold
  std::uint32_t seed;
};

constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kDorian = {0, 2, 3, 5, 7, 9, 10};
constexpr std::array<int, 7> kMixolydian = {0, 2, 4, 5, 7, 9, 10};

// clang-format off
const Plan kPlans[] = {
  {"drift.mtm", "Drift on Still Water", Format::kMtm, 6, 6, 112, 62, kDorian,
   {0, 3, 0, 4}, {5, 3, 0, 4}, Wave::kTriangle, 0, Bass::kRootFifth, Drums::kHalf,
   "x..x..x.x...x.-.", 11},
  {"lodestar.s3m", "Lodestar", Format::kS3m, 8, 6, 132, 60, kMajor,
   {0, 4, 5, 3}, {3, 4, 0, 0}, Wave::kSquare, 0, Bass::kOctaves, Drums::kRock,
   "x.x.x..xx.x.x...", 23},
  {"meadow1.s3m", "Meadow, First Light", Format::kS3m, 7, 6, 118, 65, kMajor,
   {0, 3, 4, 0}, {5, 3, 1, 4}, Wave::kSine, 0.45, Bass::kWalk, Drums::kHalf,
   "x..x..x...x.x...", 37},
  {"bramble.s3m", "Bramble Run", Format::kS3m, 8, 5, 140, 57, kMinor,
   {0, 5, 6, 4}, {0, 3, 6, 4}, Wave::kPulse, 0, Bass::kPulse, Drums::kBreak,
   "x.xxx.x.x.xx-.x.", 41},
  {"cascade.mod", "cascade falls", Format::kMod, 4, 6, 125, 60, kMajor,
   {0, 5, 3, 4}, {3, 0, 1, 4}, Wave::kTriangle, 0.35, Bass::kRootFifth, Drums::kFour,
   "x.x.x.x.x..xx...", 53},
  {"ferrous.mod", "ferrous engine", Format::kMod, 4, 5, 135, 57, kMinor,
   {0, 0, 5, 4}, {3, 3, 4, 4}, Wave::kSaw, 0, Bass::kPulse, Drums::kRock,
   "x..x..x.x-x-x...", 67},
  {"tundra.mod", "tundra night", Format::kMod, 4, 7, 120, 64, kMinor,
   {0, 5, 2, 6}, {3, 0, 4, 0}, Wave::kSine, 0, Bass::kOctaves, Drums::kHalf,
   "x.......x...x.x.", 71},
  {"sorrel.s3m", "Sorrel Lane", Format::kS3m, 7, 6, 126, 67, kMixolydian,
   {0, 6, 3, 0}, {3, 6, 0, 4}, Wave::kSquare, 0.3, Bass::kWalk, Drums::kFour,
   "x.x..x.xx.x..x..", 83},
  {"zephyr.s3m", "Zephyr", Format::kS3m, 8, 6, 104, 63, kMajor,
   {0, 2, 3, 4}, {5, 2, 3, 3}, Wave::kSine, 0, Bass::kRootFifth, Drums::kBreak,
   "x...x.x.x...x...", 97},
};
// clang-format on

constexpr int kStepsPerBar = 16;

struct Rng {
  std::uint32_t state;
  int Below(int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(n));
  }
};

// The sample numbers every song uses (1-based, in this order).
enum SampleNo { kLead = 1, kBassNo, kArp, kPad, kKick, kSnare, kHat };

struct Writer {
  const Plan& plan;
  Song& song;

  int Pitch(int degree, int octave) const {
    int oct = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    int d = degree - 7 * oct;
    return plan.root + 12 * (oct + octave) + plan.scale[d];
  }
  void Note(int p, int row, int ch, int midi, int sample, int volume = -1) {
    song.At(p, row, ch) = Cell{midi, sample, volume};
  }
  void Cut(int p, int row, int ch) { song.At(p, row, ch) = Cell{kNoteCut, 0, -1}; }
};

// Folds a scale degree by octaves into [low, low + 7): keeps its place in the chord, bounds
// the range (a MOD plays three octaves).
int Fold(int degree, int low) {
  while (degree < low) degree += 7;
  while (degree >= low + 7) degree -= 7;
  return degree;
}

// A two-bar motif as scale steps above the chord's root; strong steps land on chord tones.
std::vector<int> MakeMotif(const Plan& plan, Rng& rng) {
  std::vector<int> motif(2 * kStepsPerBar, 0);
  int degree = 2 * rng.Below(3);  // start on a chord tone
  for (int step = 0; step < 2 * kStepsPerBar; ++step) {
    if (plan.rhythm[step % kStepsPerBar] != 'x') continue;
    if (step % 8 == 0) {
      static constexpr int kChordTones[] = {0, 2, 4, 7};
      int best = kChordTones[0];
      for (int t : kChordTones)
        if (std::abs(t - degree) < std::abs(best - degree)) best = t;
      degree = best;
    } else {
      static constexpr int kMoves[] = {-2, -1, -1, 1, 1, 2, 3};
      degree = std::clamp(degree + kMoves[rng.Below(7)], -2, 9);
    }
    motif[step] = degree;
  }
  return motif;
}

// Lead line over four chords: motif, motif, motif again, then a held chord tone to close.
// The octave of `degree` that lies nearest to the previous note, so the line moves by steps
// and small leaps, kept within [-3, 11] (a MOD plays three octaves).
int Nearest(int degree, int previous) {
  degree = Fold(degree, previous - 3);
  while (degree > 11) degree -= 7;
  while (degree < -3) degree += 7;
  return degree;
}

void WriteLead(Writer& w, int p, int ch, const std::array<int, 4>& chords,
               const std::vector<int>& motif, int variation) {
  int previous = Fold(chords[0] + motif[0], 2);
  for (int bar = 0; bar < 4; ++bar) {
    int base = bar * kStepsPerBar;
    bool closing = bar == 3;
    for (int step = 0; step < kStepsPerBar; ++step) {
      char r = w.plan.rhythm[step];
      int m = motif[(bar % 2) * kStepsPerBar + step] + (bar == 2 ? variation : 0);
      if (closing && step >= 8) {
        if (step == 8) {
          int d = Nearest(chords[bar] + 2 * (variation & 1), previous);
          w.Note(p, base + step, ch, w.Pitch(d, 0), kLead);
        }
        if (step == 15 && w.plan.lead_decay_s == 0) w.Cut(p, base + step, ch);
        continue;
      }
      if (r == 'x') {
        previous = Nearest(chords[bar] + m, previous);
        w.Note(p, base + step, ch, w.Pitch(previous, 0), kLead);
      }
      if (r == '-') w.Cut(p, base + step, ch);
    }
  }
}

void WriteBass(Writer& w, int p, int ch, const std::array<int, 4>& chords) {
  for (int bar = 0; bar < 4; ++bar) {
    int base = bar * kStepsPerBar, c = Fold(chords[bar], -2);
    for (int step = 0; step < kStepsPerBar; step += 2) {
      int midi = -1;
      switch (w.plan.bass) {
        case Bass::kPulse: midi = w.Pitch(c, -2); break;
        case Bass::kRootFifth:
          if (step % 4 == 0) midi = w.Pitch(step % 8 == 0 ? c : c + 4, -2);
          break;
        case Bass::kOctaves: midi = w.Pitch(c, step % 4 == 0 ? -2 : -1); break;
        case Bass::kWalk:
          if (step % 4 == 0) {
            static constexpr int kWalk[] = {0, 2, 4, 5};
            midi = w.Pitch(c + kWalk[step / 4], -2);
          }
          break;
      }
      if (midi >= 0) w.Note(p, base + step, ch, midi, kBassNo);
    }
  }
}

// Kick, snare and hat; on a 4-channel song they share one channel, the hat giving way.
void WriteDrums(Writer& w, int p, int kick_ch, int snare_ch, int hat_ch, bool fill) {
  for (int bar = 0; bar < 4; ++bar) {
    int base = bar * kStepsPerBar;
    for (int step = 0; step < kStepsPerBar; ++step) {
      bool kick = false, snare = false, hat = step % 2 == 0;
      switch (w.plan.drums) {
        case Drums::kRock: kick = step == 0 || step == 8 || step == 10; snare = step == 4 || step == 12; break;
        case Drums::kFour: kick = step % 4 == 0; snare = step == 4 || step == 12; hat = step % 4 == 2; break;
        case Drums::kHalf: kick = step == 0 || step == 6; snare = step == 8; break;
        case Drums::kBreak: kick = step == 0 || step == 3 || step == 10; snare = step == 4 || step == 12 || step == 15; break;
      }
      if (fill && bar == 3 && step >= 8) snare = step % 2 == 0, kick = false;
      int row = base + step;
      int hat_volume = step % 4 == 0 ? 40 : 26;
      if (kick) w.Note(p, row, kick_ch, 60, kKick);
      if (snare) w.Note(p, row, snare_ch, 60, kSnare, fill && bar == 3 ? 36 + 3 * (step - 8) : -1);
      // Sharing a channel, the hat gives way to the kick and snare.
      bool shared = hat_ch == kick_ch || hat_ch == snare_ch;
      if (hat && !(shared && (kick || snare))) w.Note(p, row, hat_ch, 72, kHat, hat_volume);
    }
  }
}

// Broken chords in sixteenths (or eighths), quieter than the lead.
void WriteArp(Writer& w, int p, int ch, const std::array<int, 4>& chords, int every, int octave,
              int volume) {
  // Up and down, Alberti, and up in two octaves: the song's seed picks one.
  static const std::vector<int> kShapes[] = {{0, 2, 4, 7, 4, 2}, {0, 4, 2, 4}, {0, 2, 4, 7, 9, 11}};
  const std::vector<int>& shape = kShapes[w.plan.seed % 3];
  for (int bar = 0; bar < 4; ++bar)
    for (int step = 0, i = 0; step < kStepsPerBar; step += every, ++i)
      w.Note(p, bar * kStepsPerBar + step, ch,
             w.Pitch(Fold(chords[bar], -2) + shape[i % shape.size()], octave), kArp, volume);
}

void WritePad(Writer& w, int p, int ch, const std::array<int, 4>& chords, int tone) {
  for (int bar = 0; bar < 4; ++bar)
    w.Note(p, bar * kStepsPerBar, ch, w.Pitch(Fold(chords[bar], -2) + tone, 0), kPad, 20);
}

Song Compose(const Plan& plan) {
  Song song;
  song.title = plan.title;
  song.channels = plan.channels;
  song.speed = plan.speed;
  song.tempo = plan.tempo;
  // Cycles of 32 samples sound at middle C, 64 an octave and 128 two octaves below: the bass
  // sits low in its sample so that its notes and the lead's fit the three octaves of a MOD.
  song.samples = {
      Tone("lead", plan.lead, 32, plan.lead_decay_s, 48),
      Tone("bass", plan.lead == Wave::kSine ? Wave::kTriangle : Wave::kSquare, 128, 0, 52),
      Tone("arp", Wave::kPulse, 32, 0.18, 30),
      Tone("pad", Wave::kTriangle, 64, 0, 40),
      Kick(64),
      Snare(50),
      Hat(40),
  };
  bool wide = plan.channels > 4;
  // Channel roles: lead, bass, then drums and accompaniment.
  int lead = 0, bass = 1, kick = 2;
  int snare = wide ? 3 : 2, hat = wide ? 4 : 2, arp = wide ? 5 : 3;
  song.pan = wide ? std::vector<int>{5, 8, 7, 9, 11, 3, 12, 4} : std::vector<int>{};

  Writer w{plan, song};
  Rng rng{plan.seed};
  std::vector<int> motif_a = MakeMotif(plan, rng), motif_b = MakeMotif(plan, rng);

  auto accompany = [&](int p, const std::array<int, 4>& chords, bool fill) {
    WriteBass(w, p, bass, chords);
    WriteDrums(w, p, kick, snare, hat, fill);
    WriteArp(w, p, arp, chords, wide ? 2 : 4, 0, wide ? 22 : 18);
    if (plan.channels >= 7) WritePad(w, p, 6, chords, 2);
  };
  // With a channel to spare, the lead answers itself: an echo three rows later, quieter and on
  // the other side; before the first lead notes that channel holds a second pad voice.
  auto echo = [&](int p) {
    if (plan.channels < 8) return;
    for (int row = 0; row + 3 < kRows; ++row) {
      const Cell& c = song.At(p, row, lead);
      if (c.midi >= 0) w.Note(p, row + 3, 7, c.midi, kLead, 18);
      if (c.midi == kNoteCut) w.Cut(p, row + 3, 7);
    }
  };

  // A pattern of the round with its lead line: the accompaniment, the lead, its echo.
  auto sung = [&](const std::array<int, 4>& chords, bool fill, const std::vector<int>& motif,
                  int variation) {
    int p = song.AddPattern();
    accompany(p, chords, fill);
    WriteLead(w, p, lead, chords, motif, variation);
    echo(p);
    return p;
  };

  int intro = song.AddPattern();
  accompany(intro, plan.verse, true);
  if (plan.channels >= 8) WritePad(w, intro, 7, plan.verse, 4);
  int verse1 = sung(plan.verse, false, motif_a, 0);
  int verse2 = sung(plan.verse, true, motif_a, 1);
  int chorus = sung(plan.chorus, false, motif_b, 2);
  int chorus2 = sung(plan.chorus, true, motif_b, -1);

  // The ending: the tonic held for a bar and a half, then the pattern breaks off at row 31.
  int ending = song.AddPattern();
  std::array<int, 4> tonic = {0, 0, 0, 0};
  w.Note(ending, 0, lead, w.Pitch(0, 0), kLead);
  w.Note(ending, 0, bass, w.Pitch(0, -2), kBassNo);
  w.Note(ending, 0, kick, 60, kKick);
  if (wide) w.Note(ending, 0, arp, w.Pitch(4, 0), kArp, 22);
  if (plan.channels >= 7) WritePad(w, ending, 6, tonic, 2);
  for (int ch = 0; ch < plan.channels; ++ch)
    if (ch != kick && ch != snare && ch != hat) w.Cut(ending, 24, ch);
  song.patterns[ending].break_after = 31;

  // As much of the verse-chorus round as fits in about 50 seconds.
  std::vector<int> round = {intro, verse1, verse2, chorus, chorus2, verse1, verse2, chorus2};
  double row_s = plan.speed * 2.5 / plan.tempo;
  while (round.size() > 4 && (round.size() * kRows + 32) * row_s > 50) round.pop_back();
  song.orders = round;
  song.orders.push_back(ending);
  return song;
}

const Plan& FindPlan(const std::string& file_name) {
  for (const Plan& p : kPlans)
    if (file_name == p.file) return p;
  throw std::invalid_argument("no module named " + file_name);
}

}  // namespace

Song ComposeSong(const std::string& file_name) { return Compose(FindPlan(file_name)); }

std::vector<ModuleFile> DemoModules() {
  std::vector<ModuleFile> files;
  for (const Plan& plan : kPlans) {
    Song song = Compose(plan);
    std::vector<std::uint8_t> bytes;
    switch (plan.format) {
      case Format::kMod: bytes = WriteMod(song); break;
      case Format::kS3m: bytes = WriteS3m(song); break;
      case Format::kMtm: bytes = WriteMtm(song); break;
    }
    files.push_back({plan.file, std::move(bytes)});
  }
  return files;
}

}  // namespace music
