// 16-bit PCM WAV files as the tests read them, and how alike two sounds are: the correlation
// of their loudness over time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct Wav {
  bool valid = false;  // a whole RIFF WAVE file of 16-bit PCM, its sizes right
  unsigned rate = 0, channels = 0;
  std::vector<std::int16_t> samples;
};

Wav ReadWav(const std::string& path);

// The RMS of each window of `ms` milliseconds, all channels together.
std::vector<double> Envelope(const Wav& w, int ms);

// `w` from its first frame with a sample louder than `level` (empty when none is). Two sounds
// cut so have envelopes in step to the sample, not only to the window, which the envelopes of
// a steady sound need to be alike at all.
Wav FromFirstSound(const Wav& w, int level);

struct Likeness {
  double correlation = 0;  // Pearson's, over the windows both have
  int offset = 0;          // windows `b` starts later than `a` (negative: earlier)
};

// The best correlation of `a` and `b` shifted by up to `max_offset` windows either way, over
// their overlap (at least `min_overlap` windows).
Likeness BestLikeness(const std::vector<double>& a, const std::vector<double>& b, int max_offset,
                      std::size_t min_overlap);

}  // namespace support
