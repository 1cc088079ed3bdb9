#include "pack/music/synth.h"

#include <algorithm>
#include <cmath>

namespace music {
namespace {

constexpr double kRate = 8363.0;
constexpr double kPi = 3.14159265358979323846;

// One value of the wave at phase 0..1, in -1..1.
double WaveAt(Wave wave, double phase) {
  switch (wave) {
    case Wave::kSine: return std::sin(2 * kPi * phase);
    case Wave::kSquare: return phase < 0.5 ? 0.8 : -0.8;
    case Wave::kPulse: return phase < 0.25 ? 0.8 : -0.8;
    case Wave::kTriangle: return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::kSaw: return 2 * phase - 1;
  }
  return 0;
}

std::int8_t ToPcm(double v) {
  return static_cast<std::int8_t>(std::lround(std::clamp(v, -1.0, 1.0) * 110));
}

// A fixed-seed generator so that every build writes the same files.
struct Noise {
  std::uint32_t state = 0x2545F491;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / (1 << 23) - 1.0;
  }
};

int MidiForCycle(int cycle) {
  return static_cast<int>(std::lround(69 + 12 * std::log2(kRate / cycle / 440.0)));
}

}  // namespace

Sample Tone(const std::string& name, Wave wave, int cycle, double decay_s, int volume) {
  Sample s;
  s.name = name;
  s.volume = volume;
  s.base_midi = MidiForCycle(cycle);
  if (decay_s <= 0) {
    // Several cycles in the loop: it costs little and keeps the loop point click-free.
    int cycles = std::max(1, 256 / cycle);
    for (int i = 0; i < cycle * cycles; ++i)
      s.pcm.push_back(ToPcm(WaveAt(wave, static_cast<double>(i % cycle) / cycle)));
    s.loop_start = 0;
    s.loop_length = s.pcm.size();
    return s;
  }
  std::size_t length = static_cast<std::size_t>(decay_s * kRate * 1.5) & ~std::size_t{1};
  s.pcm.push_back(0), s.pcm.push_back(0);
  for (std::size_t i = 2; i < length; ++i) {
    double t = i / kRate;
    double attack = std::min(1.0, i / 40.0);
    double env = attack * std::exp(-3.0 * t / decay_s);
    s.pcm.push_back(ToPcm(env * WaveAt(wave, static_cast<double>(i % cycle) / cycle)));
  }
  return s;
}

Sample Kick(int volume) {
  Sample s{"kick", {0, 0}, 0, 0, volume, 60};
  double phase = 0;
  for (int i = 0; i < 1800; ++i) {
    double t = i / kRate;
    double freq = 45 + 120 * std::exp(-t * 30);
    phase += freq / kRate;
    s.pcm.push_back(ToPcm(std::exp(-t * 14) * std::sin(2 * kPi * phase) * 1.1));
  }
  return s;
}

Sample Snare(int volume) {
  Sample s{"snare", {0, 0}, 0, 0, volume, 60};
  Noise noise;
  for (int i = 0; i < 1600; ++i) {
    double t = i / kRate;
    double body = std::sin(2 * kPi * 190 * t) * std::exp(-t * 40);
    s.pcm.push_back(ToPcm((0.7 * noise.Next() + 0.5 * body) * std::exp(-t * 18)));
  }
  return s;
}

Sample Hat(int volume) {
  Sample s{"hat", {0, 0}, 0, 0, volume, 60};
  Noise noise;
  double last = 0;
  for (int i = 0; i < 500; ++i) {
    double t = i / kRate;
    double n = noise.Next();
    s.pcm.push_back(ToPcm((n - last) * 0.6 * std::exp(-t * 70)));  // a difference: brighter
    last = n;
  }
  return s;
}

}  // namespace music
