// The three module formats the demo pack ships. All three store 64-row patterns and 8-bit
// samples; they differ in how a note, a volume and the song's speed are written.
#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "pack/music/song.h"

namespace music {
namespace {

class Bytes {
 public:
  std::vector<std::uint8_t> data;
  void U8(int v) { data.push_back(static_cast<std::uint8_t>(v)); }
  void U16le(unsigned v) { U8(v & 0xFF), U8(v >> 8 & 0xFF); }
  void U16be(unsigned v) { U8(v >> 8 & 0xFF), U8(v & 0xFF); }
  void U32le(std::uint32_t v) { U16le(v & 0xFFFF), U16le(v >> 16); }
  // A fixed-width text field, padded with zeros (and cut to fit).
  void Text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) U8(i < s.size() ? s[i] : 0);
  }
  void Align16() {
    while (data.size() % 16 != 0) U8(0);
  }
  void Put16le(std::size_t at, unsigned v) {
    data[at] = v & 0xFF;
    data[at + 1] = v >> 8 & 0xFF;
  }
  std::size_t size() const { return data.size(); }
};

// `ends`: whether the format can mark a song's end in its order list.
int PatternCount(const Song& song, bool ends = false) {
  if (song.orders.empty()) throw std::invalid_argument("song has no orders");
  if (song.orders.front() == kSongEnd) throw std::invalid_argument("the first order is a song end");
  int last = *std::max_element(song.orders.begin(), song.orders.end());
  for (int order : song.orders) {
    if (order == kSongEnd && !ends) throw std::invalid_argument("the format has no song end mark");
    if ((order < 0 && order != kSongEnd) || order >= static_cast<int>(song.patterns.size()))
      throw std::invalid_argument("order names a missing pattern");
  }
  return last + 1;
}

// The note relative to the sample's natural pitch; the format adds its own middle note.
int RelativeNote(const Song& song, const Cell& c) {
  if (c.sample < 1 || c.sample > static_cast<int>(song.samples.size()))
    throw std::invalid_argument("note without a valid sample");
  return c.midi - song.samples[c.sample - 1].base_midi;
}

int Pan(const Song& song, int channel) {
  if (channel < static_cast<int>(song.pan.size())) return std::clamp(song.pan[channel], 0, 15);
  return channel % 2 == 0 ? 4 : 11;
}

// MOD and MTM keep the speed in the pattern data (F effects on the first row played) and end a
// pattern early with a D effect; both go into effect columns left free on their row.
struct Effect {
  int command = 0, param = 0;
};
using EffectMap = std::map<std::pair<int, int>, Effect>;  // (row, channel)

bool EffectFree(const Cell& c) { return c.volume < 0 && c.midi != kNoteCut; }

EffectMap PlaceEffects(const Song& song, int pattern) {
  std::vector<std::pair<int, Effect>> wanted;  // row, effect
  if (pattern == song.orders.front()) {
    if (song.speed != 6) wanted.push_back({0, {0xF, std::clamp(song.speed, 1, 31)}});
    if (song.tempo != 125) wanted.push_back({0, {0xF, std::clamp(song.tempo, 32, 255)}});
  }
  int brk = song.patterns[pattern].break_after;
  if (brk >= 0 && brk < kRows - 1) wanted.push_back({brk, {0xD, 0}});
  EffectMap placed;
  for (auto [row, fx] : wanted) {
    int ch = 0;
    while (ch < song.channels &&
           (!EffectFree(song.At(pattern, row, ch)) || placed.count({row, ch}) != 0))
      ++ch;
    if (ch == song.channels) throw std::invalid_argument("no free effect column on a row");
    placed[{row, ch}] = fx;
  }
  return placed;
}

// The effect a MOD/MTM cell carries: a volume (C), a cut (C00), or a placed effect.
Effect CellEffect(const Cell& c, const EffectMap& placed, int row, int ch) {
  if (c.midi == kNoteCut) return {0xC, 0};
  if (c.volume >= 0) return {0xC, std::clamp(c.volume, 0, 64)};
  auto it = placed.find({row, ch});
  return it != placed.end() ? it->second : Effect{};
}

void CheckSamples(const Song& song, std::size_t max_count, std::size_t max_bytes) {
  if (song.samples.size() > max_count) throw std::invalid_argument("too many samples");
  for (const Sample& s : song.samples) {
    if (s.pcm.size() > max_bytes) throw std::invalid_argument("sample too long: " + s.name);
    if (s.loop_length > 0 && s.loop_start + s.loop_length > s.pcm.size())
      throw std::invalid_argument("loop past the end of sample " + s.name);
  }
}

// ProTracker periods for C-1 to B-3; C-2 (428) plays a sample at about 8287 Hz.
constexpr int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                              428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                              214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
constexpr int kModMiddle = 12;
// Note numbers of the other formats for the note that plays a sample at 8363 Hz.
constexpr int kS3mMiddle = 4 * 12;  // C-4
constexpr int kMtmMiddle = 24;

}  // namespace

std::vector<std::uint8_t> WriteMod(const Song& song) {
  if (song.channels != 4) throw std::invalid_argument("a M.K. module has 4 channels");
  CheckSamples(song, 31, 2 * 65535);
  int patterns = PatternCount(song);
  if (song.orders.size() > 128 || patterns > 64) throw std::invalid_argument("song too long");

  Bytes out;
  out.Text(song.title, 20);
  auto words = [](std::size_t bytes) { return static_cast<unsigned>((bytes + 1) / 2); };
  for (std::size_t i = 0; i < 31; ++i) {
    if (i >= song.samples.size()) {
      out.Text("", 22), out.U16be(0), out.U8(0), out.U8(0), out.U16be(0), out.U16be(1);
      continue;
    }
    const Sample& s = song.samples[i];
    if (s.loop_start % 2 != 0 || s.loop_length % 2 != 0)
      throw std::invalid_argument("MOD loops must be whole words: " + s.name);
    out.Text(s.name, 22);
    out.U16be(words(s.pcm.size()));
    out.U8(0);  // finetune
    out.U8(std::clamp(s.volume, 0, 64));
    out.U16be(s.loop_length > 0 ? words(s.loop_start) : 0);
    out.U16be(s.loop_length > 0 ? words(s.loop_length) : 1);
  }
  out.U8(static_cast<int>(song.orders.size()));
  out.U8(127);
  for (std::size_t i = 0; i < 128; ++i) out.U8(i < song.orders.size() ? song.orders[i] : 0);
  out.Text("M.K.", 4);

  for (int p = 0; p < patterns; ++p) {
    EffectMap placed = PlaceEffects(song, p);
    for (int row = 0; row < kRows; ++row) {
      for (int ch = 0; ch < 4; ++ch) {
        const Cell& c = song.At(p, row, ch);
        int period = 0, sample = 0;
        if (c.midi >= 0) {
          int n = kModMiddle + RelativeNote(song, c);
          if (n < 0 || n >= 36) throw std::invalid_argument("note outside the MOD range");
          period = kPeriods[n];
          sample = c.sample;
        }
        Effect fx = CellEffect(c, placed, row, ch);
        out.U8((sample & 0xF0) | (period >> 8));
        out.U8(period & 0xFF);
        out.U8((sample & 0x0F) << 4 | fx.command);
        out.U8(fx.param);
      }
    }
  }
  for (const Sample& s : song.samples) {
    for (std::int8_t v : s.pcm) out.U8(static_cast<std::uint8_t>(v));
    if (s.pcm.size() % 2 != 0) out.U8(0);
  }
  return out.data;
}

std::vector<std::uint8_t> WriteS3m(const Song& song) {
  if (song.channels < 1 || song.channels > 16) throw std::invalid_argument("1-16 channels");
  CheckSamples(song, 99, 64000);
  int patterns = PatternCount(song, true);
  if (song.orders.size() > 254 || patterns > 100) throw std::invalid_argument("song too long");
  std::size_t ordnum = song.orders.size() + 1;  // an end marker, and an even count
  if (ordnum % 2 != 0) ++ordnum;
  std::size_t insnum = song.samples.size();

  Bytes out;
  out.Text(song.title, 28);
  out.U8(0x1A), out.U8(16), out.U16le(0);
  out.U16le(static_cast<unsigned>(ordnum)), out.U16le(static_cast<unsigned>(insnum));
  out.U16le(patterns), out.U16le(0), out.U16le(0x1320), out.U16le(2);  // unsigned samples
  out.Text("SCRM", 4);
  out.U8(64), out.U8(std::clamp(song.speed, 1, 255)), out.U8(std::clamp(song.tempo, 33, 255));
  out.U8(0x80 | 48);  // stereo
  out.U8(0), out.U8(252);  // no click removal; the pan table follows the pointers
  out.Text("", 8), out.U16le(0);
  int left = 0, right = 8;
  for (int ch = 0; ch < 32; ++ch) {
    if (ch >= song.channels) out.U8(255);
    else out.U8(Pan(song, ch) < 8 ? left++ : right++);
  }
  // 255 ends the song, also after the last order.
  for (std::size_t i = 0; i < ordnum; ++i)
    out.U8(i < song.orders.size() && song.orders[i] != kSongEnd ? song.orders[i] : 255);
  std::size_t ins_ptrs = out.size();
  for (std::size_t i = 0; i < insnum; ++i) out.U16le(0);
  std::size_t pat_ptrs = out.size();
  for (int i = 0; i < patterns; ++i) out.U16le(0);
  for (int ch = 0; ch < 32; ++ch) out.U8(ch < song.channels ? 0x20 | Pan(song, ch) : 0);

  std::vector<std::size_t> memseg_at;
  for (std::size_t i = 0; i < insnum; ++i) {
    const Sample& s = song.samples[i];
    out.Align16();
    out.Put16le(ins_ptrs + 2 * i, static_cast<unsigned>(out.size() / 16));
    out.U8(1);
    out.Text(s.name.substr(0, 8), 12);
    memseg_at.push_back(out.size());
    out.U8(0), out.U16le(0);
    out.U32le(static_cast<std::uint32_t>(s.pcm.size()));
    out.U32le(static_cast<std::uint32_t>(s.loop_start));
    out.U32le(static_cast<std::uint32_t>(s.loop_start + s.loop_length));
    out.U8(std::clamp(s.volume, 0, 64)), out.U8(0), out.U8(0), out.U8(s.loop_length > 0 ? 1 : 0);
    out.U32le(8363);
    out.Text("", 12);
    out.Text(s.name, 28);
    out.Text("SCRS", 4);
  }

  for (int p = 0; p < patterns; ++p) {
    out.Align16();
    out.Put16le(pat_ptrs + 2 * p, static_cast<unsigned>(out.size() / 16));
    std::size_t start = out.size();
    out.U16le(0);
    for (int row = 0; row < kRows; ++row) {
      for (int ch = 0; ch < song.channels; ++ch) {
        const Cell& c = song.At(p, row, ch);
        bool brk = ch == 0 && row == song.patterns[p].break_after;
        int what = ch;
        if (c.midi != kNoNote) what |= 0x20;
        if (c.volume >= 0) what |= 0x40;
        if (brk) what |= 0x80;
        if (what == ch) continue;
        out.U8(what);
        if (c.midi == kNoteCut) {
          out.U8(254), out.U8(0);
        } else if (c.midi >= 0) {
          int n = kS3mMiddle + RelativeNote(song, c);
          if (n < 0 || n >= 96) throw std::invalid_argument("note outside the S3M range");
          out.U8((n / 12) << 4 | n % 12), out.U8(c.sample);
        }
        if (c.volume >= 0) out.U8(std::clamp(c.volume, 0, 64));
        if (brk) out.U8(3), out.U8(0);  // C00: pattern break
      }
      out.U8(0);
    }
    out.Put16le(start, static_cast<unsigned>(out.size() - start));
  }

  for (std::size_t i = 0; i < insnum; ++i) {
    out.Align16();
    std::size_t para = out.size() / 16;
    out.data[memseg_at[i]] = para >> 16 & 0xFF;
    out.Put16le(memseg_at[i] + 1, para & 0xFFFF);
    for (std::int8_t v : song.samples[i].pcm) out.U8(static_cast<std::uint8_t>(v) ^ 0x80);
  }
  return out.data;
}

std::vector<std::uint8_t> WriteMtm(const Song& song) {
  if (song.channels < 1 || song.channels > 32) throw std::invalid_argument("1-32 channels");
  CheckSamples(song, 63, 1 << 20);
  int patterns = PatternCount(song);
  if (song.orders.size() > 128 || patterns > 128) throw std::invalid_argument("song too long");

  // Every channel of every pattern is a track of 64 rows; equal tracks are stored once, and
  // track 0 is the empty one.
  using Track = std::vector<std::uint8_t>;
  std::map<Track, int> track_numbers;
  std::vector<const Track*> tracks;
  std::vector<int> sequence;
  const Track empty(3 * kRows, 0);
  for (int p = 0; p < patterns; ++p) {
    EffectMap placed = PlaceEffects(song, p);
    for (int ch = 0; ch < 32; ++ch) {
      Track t(3 * kRows, 0);
      for (int row = 0; ch < song.channels && row < kRows; ++row) {
        const Cell& c = song.At(p, row, ch);
        int note = 0, sample = 0;
        if (c.midi >= 0) {
          note = kMtmMiddle + RelativeNote(song, c);
          if (note < 1 || note > 63) throw std::invalid_argument("note outside the MTM range");
          sample = c.sample;
        }
        Effect fx = CellEffect(c, placed, row, ch);
        t[3 * row] = static_cast<std::uint8_t>(note << 2 | (sample >> 4 & 3));
        t[3 * row + 1] = static_cast<std::uint8_t>((sample & 0xF) << 4 | fx.command);
        t[3 * row + 2] = static_cast<std::uint8_t>(fx.param);
      }
      if (t == empty) {
        sequence.push_back(0);
        continue;
      }
      auto [it, added] = track_numbers.emplace(t, static_cast<int>(tracks.size()) + 1);
      if (added) tracks.push_back(&it->first);
      sequence.push_back(it->second);
    }
  }

  Bytes out;
  out.Text("MTM", 3), out.U8(0x10);
  out.Text(song.title, 20);
  out.U16le(static_cast<unsigned>(tracks.size()));
  out.U8(patterns - 1), out.U8(static_cast<int>(song.orders.size()) - 1);
  out.U16le(0);  // no comment
  out.U8(static_cast<int>(song.samples.size())), out.U8(0);
  out.U8(kRows), out.U8(song.channels);
  for (int ch = 0; ch < 32; ++ch) out.U8(Pan(song, ch));
  for (const Sample& s : song.samples) {
    out.Text(s.name, 22);
    out.U32le(static_cast<std::uint32_t>(s.pcm.size()));
    out.U32le(static_cast<std::uint32_t>(s.loop_length > 0 ? s.loop_start : 0));
    out.U32le(static_cast<std::uint32_t>(s.loop_length > 0 ? s.loop_start + s.loop_length : 0));
    out.U8(0), out.U8(std::clamp(s.volume, 0, 64)), out.U8(0);
  }
  for (std::size_t i = 0; i < 128; ++i) out.U8(i < song.orders.size() ? song.orders[i] : 0);
  for (const Track* t : tracks) out.data.insert(out.data.end(), t->begin(), t->end());
  for (int n : sequence) out.U16le(n);
  for (const Sample& s : song.samples)
    for (std::int8_t v : s.pcm) out.U8(static_cast<std::uint8_t>(v) ^ 0x80);
  return out.data;
}

}  // namespace music
