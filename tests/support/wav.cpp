/*
 * Loads 16-bit PCM sound strictly and compares two sounds by loudness. ReadWav yields the samples,
 * FromFirstSound trims the quiet start, Envelope reduces them to one RMS value per window, and
 * BestLikeness slides one envelope along the other to find the highest correlation. A rejected
 * file has no samples, so its envelope is empty.
 */
#include "tests/support/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/support/files.h"

namespace support {

namespace {

// Little-endian; the caller makes sure that at + 1 lies inside the string.
unsigned U16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
unsigned U32(const std::string& s, std::size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }

double Pearson(const double* x, const double* y, std::size_t n) {
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) mx += x[i], my += y[i];
  mx /= static_cast<double>(n), my /= static_cast<double>(n);
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  // A constant or empty series has no variance and counts as 0, which avoids dividing by zero.
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

}  // namespace

Wav ReadWav(const std::string& path) {
  const std::string b = ReadFile(path);
  Wav w;
  // The size test comes first because the later fields are read at fixed offsets. Derived fields
  // must agree too: 44100 Hz stereo needs 176400 bytes a second and 4 a frame.
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
      U32(b, 16) != 16 || U16(b, 20) != 1 || U16(b, 34) != 16 || b.compare(36, 4, "data") != 0 ||
      U32(b, 4) != b.size() - 8 || U32(b, 40) != b.size() - 44 ||
      U32(b, 28) != U32(b, 24) * U16(b, 22) * 2 || U16(b, 32) != U16(b, 22) * 2) {
    return w;
  }
  w.valid = true;
  w.channels = U16(b, 22);
  w.rate = U32(b, 24);
  for (std::size_t i = 44; i + 1 < b.size(); i += 2) {
    w.samples.push_back(static_cast<std::int16_t>(U16(b, i)));
  }
  return w;
}

std::vector<double> Envelope(const Wav& w, int ms) {
  // 8000 Hz stereo at 10 ms gives 160 samples; a partial window at the end is dropped.
  const std::size_t window = static_cast<std::size_t>(w.rate) * w.channels * ms / 1000;
  std::vector<double> out;
  for (std::size_t at = 0; window > 0 && at + window <= w.samples.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += double(w.samples[i]) * w.samples[i];
    out.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  return out;
}

Wav FromFirstSound(const Wav& w, int level) {
  Wav out = w;
  if (w.channels == 0) return out;
  const auto loud = std::find_if(w.samples.begin(), w.samples.end(),
                                 [&](std::int16_t v) { return std::abs(v) > level; });
  const std::size_t at = static_cast<std::size_t>(loud - w.samples.begin());
  // Steps back to the frame's start so that channels keep their places: in stereo, index 7 becomes
  // 6.
  out.samples.assign(w.samples.begin() + static_cast<std::ptrdiff_t>(at - at % w.channels),
                     w.samples.end());
  return out;
}

Likeness BestLikeness(const std::vector<double>& a, const std::vector<double>& b, int max_offset,
                      std::size_t min_overlap) {
  Likeness best;
  // Below any real correlation, so the first offset with enough overlap replaces it; -2 remains if
  // none has.
  best.correlation = -2;
  for (int offset = -max_offset; offset <= max_offset; ++offset) {
    // a[i] against b[i + offset].
    const long from = std::max(0L, -static_cast<long>(offset));
    const long to = std::min(static_cast<long>(a.size()), static_cast<long>(b.size()) - offset);
    if (to - from < static_cast<long>(min_overlap)) continue;
    const double c = Pearson(a.data() + from, b.data() + from + offset,
                             static_cast<std::size_t>(to - from));
    if (c > best.correlation) best = {c, offset};
  }
  return best;
}

}  // namespace support
