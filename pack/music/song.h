// A tracker song in memory, independent of the file format it is written to: samples of 8-bit
// PCM, patterns of 64 rows, an order list, and the speed and tempo it starts with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace music {

constexpr int kRows = 64;
constexpr int kNoNote = -1;
constexpr int kNoteCut = -2;  // silences the channel (a zero volume where the format has no cut)
// In an order list: the song ends here, and the orders after it are a song of their own (a
// subsong). Only S3M has the mark; the first order is always a pattern.
constexpr int kSongEnd = -1;

struct Sample {
  std::string name;
  std::vector<std::int8_t> pcm;  // signed 8-bit
  std::size_t loop_start = 0, loop_length = 0;  // loop_length 0: plays once
  int volume = 64;                              // 0-64
  // The pitch (MIDI note number) the sample sounds at when played at 8363 Hz.
  int base_midi = 60;
};

struct Cell {
  int midi = kNoNote;  // MIDI note number, kNoNote or kNoteCut
  int sample = 0;      // 1-based; 0 keeps the channel's sample
  int volume = -1;     // 0-64, -1 for none
};

struct Pattern {
  std::vector<Cell> cells;  // kRows * channels, row after row
  int break_after = -1;     // a row after which the pattern ends early, -1 for none
};

struct Song {
  std::string title;
  int channels = 4;
  int speed = 6;    // ticks per row
  int tempo = 125;  // beats per minute in the tracker sense (ticks at tempo*2/5 Hz)
  std::vector<Sample> samples;
  std::vector<Pattern> patterns;
  std::vector<int> orders;  // pattern numbers (or kSongEnd), played once through
  std::vector<int> pan;     // 0 (left) to 15 (right) per channel; empty: alternating

  Cell& At(int pattern, int row, int channel) {
    return patterns[pattern].cells[row * channels + channel];
  }
  const Cell& At(int pattern, int row, int channel) const {
    return patterns[pattern].cells[row * channels + channel];
  }
  int AddPattern() {
    patterns.push_back(Pattern{std::vector<Cell>(kRows * channels), -1});
    return static_cast<int>(patterns.size()) - 1;
  }
};

// File writers. Each returns the whole file; a song that the format cannot hold (too many
// channels, samples or patterns, a note outside its range) throws std::invalid_argument.
std::vector<std::uint8_t> WriteMod(const Song& song);  // 4 channels, "M.K."
std::vector<std::uint8_t> WriteS3m(const Song& song);
std::vector<std::uint8_t> WriteMtm(const Song& song);

}  // namespace music
