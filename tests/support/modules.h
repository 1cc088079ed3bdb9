// Modules the tests make beside the demo pack's: one with three songs (S3M, by the pack's own
// writer), and IT files made to keep libopenmpt busy, which the pack's writers cannot make
// (patterns of 1,024 rows, tens of thousands of orders, pattern loops). The IT files have no
// samples: what they cost is in their patterns and order lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/music/song.h"
#include "pack/music/synth.h"

namespace testmodules {

// Three songs, each a note held over whole patterns (64 rows at speed 6, tempo 125: 7.68 s):
// the first of one pattern (middle C), the second of two (A, 440 Hz), the third of three
// (A an octave up); they start at orders 0, 2 and 5.
constexpr double kPatternSeconds = 7.68;
constexpr int kSongPatterns[3] = {1, 2, 3};
constexpr int kSongStarts[3] = {0, 2, 5};
constexpr double kSongHz[3] = {261.6, 440.0, 880.0};

inline std::vector<std::uint8_t> ThreeSongs() {
  music::Song s;
  s.title = "Three songs";
  s.channels = 4;
  s.samples = {music::Tone("sine", music::Wave::kSine, 32, 0, 64)};
  const int notes[3] = {60, 69, 81};
  for (int song = 0; song < 3; ++song) {
    const int p = s.AddPattern();
    s.At(p, 0, 0) = music::Cell{notes[song], 1, -1};
    if (song > 0) s.orders.push_back(music::kSongEnd);
    for (int i = 0; i < kSongPatterns[song]; ++i) s.orders.push_back(p);
  }
  return music::WriteS3m(s);
}

// One IT pattern: its rows and its packed data (each row's cells, then a 0).
struct ItPattern {
  int rows = 0;
  std::string data;
};

// An IT file of `orders` (pattern numbers; 255 ends a song) and `patterns`, 64 channels at
// speed 6, tempo 125.
inline std::string ItFile(const std::vector<std::uint8_t>& orders,
                          const std::vector<ItPattern>& patterns) {
  std::string f(192, '\0');
  auto put16 = [&f](std::size_t at, unsigned v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>(v >> 8 & 0xFF);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  f.replace(0, 4, "IMPM");
  f.replace(4, 7, "hostile");
  put16(30, 0x1004);  // pattern row highlights
  put16(32, static_cast<unsigned>(orders.size()));
  put16(38, static_cast<unsigned>(patterns.size()));
  put16(40, 0x0214), put16(42, 0x0214);  // made with and for IT 2.14
  put16(44, 9);                          // stereo, linear slides, no instruments
  const char globals[] = {'\x80', 48, 6, 125, '\x80', 0};  // volumes, speed, tempo, separation
  f.replace(48, 6, globals, 6);
  for (int ch = 0; ch < 64; ++ch) f[64 + ch] = 32, f[128 + ch] = 64;  // centre, full volume
  f.append(orders.begin(), orders.end());
  const std::size_t pointers = f.size();
  f.append(4 * patterns.size(), '\0');
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    put32(pointers + 4 * i, static_cast<std::uint32_t>(f.size()));
    const ItPattern& p = patterns[i];
    const std::size_t head = f.size();
    f.append(8, '\0');
    put16(head, static_cast<unsigned>(p.data.size()));
    put16(head + 2, static_cast<unsigned>(p.rows));
    f += p.data;
  }
  return f;
}

// A pattern of `rows` rows that loops itself 15 times on its first channel: SB0 on its
// first row, SBF on its last.
inline ItPattern SelfLoop(int rows) {
  ItPattern p{rows, {}};
  for (int row = 0; row < rows; ++row) {
    // Channel 1 with a mask byte: a command ('S' is 19) and its parameter.
    if (row == 0) p.data += std::string("\x81\x08\x13\xB0", 4);
    if (row == rows - 1) p.data += std::string("\x81\x08\x13\xBF", 4);
    p.data += '\0';
  }
  return p;
}

// `orders` orders, each naming the one 1,024-row pattern that loops itself. libopenmpt 0.6.9
// follows every loop of every order when it makes the module (about 230 KB an order even
// without measuring its songs, twice that with), so 65,000 orders (66 KB) would take about 30
// GB.
inline std::string LoopingModule(int orders) {
  return ItFile(std::vector<std::uint8_t>(static_cast<std::size_t>(orders), 0), {SelfLoop(1024)});
}

// A first song of 16 empty rows (about 2 s), then a song of `orders` orders of one pattern of
// 512 rows on which all 64 channels slide their volume: no loops and little memory, but one
// measure of its songs takes libopenmpt 0.6.9 about 7 s of processor time.
inline std::string BusyModule(int orders = 65000) {
  ItPattern first{16, std::string(16, '\0')};
  ItPattern busy{512, {}};
  for (int row = 0; row < busy.rows; ++row) {
    for (int ch = 0; ch < 64; ++ch) {
      // D01 on the first row, then "the last command again" as a mask kept for every row.
      if (row == 0) busy.data += std::string{static_cast<char>(0x81 + ch), 0x08, 0x04, 0x01};
      else if (row == 1) busy.data += std::string{static_cast<char>(0x81 + ch), '\x80'};
      else busy.data += static_cast<char>(0x01 + ch);
    }
    busy.data += '\0';
  }
  std::vector<std::uint8_t> orders_list = {0, 255};
  orders_list.insert(orders_list.end(), static_cast<std::size_t>(orders), 1);
  return ItFile(orders_list, {first, busy});
}

}  // namespace testmodules
