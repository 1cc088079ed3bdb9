// The console benchmarks' ANSI art stream: 4 MiB of CP437 text and blocks in colour runs, with
// cursor moves, saves and restores, as art files are written.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace benchart {

constexpr std::size_t kStreamBytes = 4 << 20;

// An art-like stream: each line is segments of one colour, blocks or words, with column skips;
// most lines fill all 80 columns and wrap, the rest end in CR LF. Now and then a cursor
// placement or save/restore, as art that draws in two passes does.
inline std::string MakeArtStream() {
  static const unsigned char kBlocks[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
                                          0xC4, 0xCD, 0xB3, 0xBA, 0xDA, 0xBF, 0xC0, 0xD9};
  static const char kWords[] = "the quick brown fox jumps over a lazy dog ";
  std::mt19937 rng(12345);
  std::string s;
  s.reserve(kStreamBytes + 1024);
  while (s.size() < kStreamBytes) {
    if (rng() % 16 == 0)
      s += "\x1b[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 80) + "H";
    if (rng() % 32 == 0) s += (rng() % 2) ? "\x1b[s" : "\x1b[u";
    int col = 0;
    const int width = rng() % 4 == 0 ? 20 + static_cast<int>(rng() % 60) : 80;
    while (col < width) {
      switch (rng() % 4) {
        case 0:
          s += "\x1b[0;" + std::to_string(30 + rng() % 8) + ";" + std::to_string(40 + rng() % 8) + "m";
          break;
        case 1:
          s += "\x1b[1;" + std::to_string(30 + rng() % 8) + "m";
          break;
        case 2:
          s += "\x1b[" + std::to_string(30 + rng() % 8) + "m";
          break;
        default:
          break;
      }
      const int run = std::min<int>(width - col, 1 + static_cast<int>(rng() % 12));
      if (rng() % 6 == 0) {
        s += "\x1b[" + std::to_string(run) + "C";
      } else if (rng() % 3 == 0) {
        const std::size_t at = rng() % (sizeof kWords - 1 - 12);
        s.append(kWords + at, static_cast<std::size_t>(run));
      } else {
        for (int i = 0; i < run; ++i) s += static_cast<char>(kBlocks[rng() % sizeof kBlocks]);
      }
      col += run;
    }
    if (width < 80) s += "\r\n";
  }
  return s;
}

}  // namespace benchart
