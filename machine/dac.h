// The VGA's colour look-up table (DAC): its power-on contents for each mode as the BIOS loads
// them on a mode set, the text modes' palette registers, the 6-to-8-bit output, and the three
// ports a program reaches it through. vgaterm's adapter, the platform library's shadow DAC and
// the fake PC of the tests all take them from here.
//
// Each table is 256 entries of red, green, blue (6-bit components, 0-63), flattened to 768 bytes.
#pragma once

#include <array>
#include <cstdint>

#include "machine/screen.h"

namespace machine {

using DacTable = std::array<std::uint8_t, 256 * 3>;

// Mode 7's grey of entry `k` of the EGA's monochrome layout, one of the monitor's three: 0
// black, 1 normal, 2 bright. Bit 3 (video) alone is normal, with bit 4 (intensity) bright;
// without bit 3 an entry is black.
constexpr int MonoLevel(int k) { return (k & 8) ? ((k & 16) ? 2 : 1) : 0; }

namespace default_dac_detail {

// Modes 0-3: the first 64 entries hold the EGA's 64 colours. An EGA colour number is rgbRGB:
// bits 0-2 the primary blue, green, red (2/3 of full), bits 3-5 the secondary (1/3 of full).
// The remaining entries are black.
constexpr DacTable MakeText() {
  DacTable t{};
  for (int k = 0; k < 64; ++k) {
    t[k * 3 + 0] = static_cast<std::uint8_t>(42 * ((k >> 2) & 1) + 21 * ((k >> 5) & 1));
    t[k * 3 + 1] = static_cast<std::uint8_t>(42 * ((k >> 1) & 1) + 21 * ((k >> 4) & 1));
    t[k * 3 + 2] = static_cast<std::uint8_t>(42 * ((k >> 0) & 1) + 21 * ((k >> 3) & 1));
  }
  return t;
}

// Mode 7: the EGA's monochrome layout of the first 64 entries (MonoLevel), black, normal (42)
// and bright (63). The remaining entries are black.
constexpr DacTable MakeMono() {
  DacTable t{};
  constexpr std::uint8_t kGrey[3] = {0, 42, 63};
  for (int k = 0; k < 64; ++k) {
    const std::uint8_t v = kGrey[MonoLevel(k)];
    for (int c = 0; c < 3; ++c) t[k * 3 + c] = v;
  }
  return t;
}

// Mode 19: 16 EGA colours, 16 greys, then nine rings of 24 hues (three intensities, each at
// three saturations), then 8 black entries.
constexpr DacTable MakePicture() {
  DacTable t{};
  constexpr std::uint8_t kEga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  constexpr std::uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  // The five component levels of each ring, lowest to highest.
  constexpr std::uint8_t kRing[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Around the hue circle from blue via magenta, red, yellow, green, cyan back towards blue;
  // each triple is the level index of red, green, blue.
  constexpr std::uint8_t kHue[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) t[k * 3 + c] = kEga[k][c];
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) t[(16 + k) * 3 + c] = kGrey[k];
  for (int ring = 0; ring < 9; ++ring)
    for (int h = 0; h < 24; ++h)
      for (int c = 0; c < 3; ++c)
        t[(32 + ring * 24 + h) * 3 + c] = kRing[ring][kHue[h][c]];
  return t;
}

}  // namespace default_dac_detail

// The DAC after a mode set to mode 3 (and the other colour text modes, 0-2).
inline constexpr DacTable kDefaultDacText = default_dac_detail::MakeText();
// The DAC after a mode set to mode 7.
inline constexpr DacTable kDefaultDacMono = default_dac_detail::MakeMono();
// The DAC after a mode set to mode 19.
inline constexpr DacTable kDefaultDacPicture = default_dac_detail::MakePicture();

// The DAC a mode set to `mode` loads.
constexpr const DacTable& DefaultDac(int mode) {
  return mode == kPictureMode ? kDefaultDacPicture
         : mode == kMonoMode  ? kDefaultDacMono
                              : kDefaultDacText;
}

// The attribute controller's palette registers in the colour text modes: text colour k is
// shown through DAC entry kTextPaletteRegs[k] (so brown is EGA colour 20 and the bright colours
// are 56-63).
inline constexpr std::array<std::uint8_t, 16> kTextPaletteRegs = {
    0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The same registers as the BIOS loads them for mode 7: black for colour 0 and 8, normal for
// 1-7, bright for 9-15, which the mono DAC shows as black, grey (42) and white (63). So the
// background (colours 0-7) is black or normal, and 0x70 is reverse video.
inline constexpr std::array<std::uint8_t, 16> kMonoPaletteRegs = {
    0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};

// The palette registers of a text mode.
constexpr const std::array<std::uint8_t, 16>& TextPaletteRegs(int mode) {
  return mode == kMonoMode ? kMonoPaletteRegs : kTextPaletteRegs;
}

// A 6-bit DAC component as the DAC's 8-bit output shows it.
constexpr std::uint8_t Expand6(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// ---- The ports --------------------------------------------------------------------------

constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;

// The DAC as a program meets it through its ports.
//   3C7h (write): PEL address read mode; the next three 3C9h reads give this entry.
//   3C7h (read):  the DAC state, 3 after a 3C7h write (read mode), 0 otherwise.
//   3C8h (write): PEL address write mode; the next three 3C9h writes set this entry.
//   3C8h (read):  the write index.
//   3C9h: the data, red, green, blue, 6 bits each. A colour written is latched until its blue
//   arrives, then stored, and the write index advances; reads step the same way.
// Both index writes restart their own red-green-blue step. Other ports read as FFh.
struct DacPorts {
  DacTable colours = kDefaultDacText;
  std::uint8_t write_index = 0, read_index = 0;
  int write_step = 0, read_step = 0;
  std::uint8_t latch[3] = {};
  bool reading = false;  // 3C7h was written last

  // A mode set: the mode's default colours, the port state cleared.
  void Load(int mode) {
    *this = DacPorts{};
    colours = DefaultDac(mode);
  }

  // A port write. Returns the entry that a data write completed (its blue arrived), else -1.
  // Inline: a fade writes these ports hundreds of times a step.
  int Out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
      case kDacReadIndex:
        read_index = value;
        read_step = 0;
        reading = true;
        return -1;
      case kDacWriteIndex:
        write_index = value;
        write_step = 0;
        reading = false;
        return -1;
      case kDacData: {
        latch[write_step++] = value & 63;
        if (write_step < 3) return -1;
        write_step = 0;
        const int entry = write_index;
        for (int c = 0; c < 3; ++c) colours[entry * 3 + c] = latch[c];
        write_index = static_cast<std::uint8_t>(entry + 1);
        return entry;
      }
      default:
        return -1;
    }
  }

  std::uint8_t In(std::uint16_t port) {
    switch (port) {
      case kDacReadIndex:
        return reading ? 3 : 0;
      case kDacWriteIndex:
        return write_index;
      case kDacData: {
        const std::uint8_t v = colours[read_index * 3 + read_step];
        if (++read_step == 3) {
          read_step = 0;
          ++read_index;
        }
        return v;
      }
      default:
        return 0xFF;
    }
  }
};

}  // namespace machine
