// The VGA's power-on DAC contents for the two modes, as the BIOS loads them on a mode set.
// Header-only and dependency-free: vgaterm's adapter and the platform library's shadow DAC both
// include it, so the two sides start from the same colours.
//
// Each table is 256 entries of red, green, blue (6-bit components, 0-63), flattened to 768 bytes.
#pragma once

#include <array>
#include <cstdint>

namespace vga {

using DacTable = std::array<std::uint8_t, 256 * 3>;

namespace default_dac_detail {

// Mode 3: the first 64 entries hold the EGA's 64 colours. An EGA colour number is rgbRGB:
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

// The DAC after a mode set to mode 3 (and the other text modes).
inline constexpr DacTable kDefaultDacText = default_dac_detail::MakeText();
// The DAC after a mode set to mode 19.
inline constexpr DacTable kDefaultDacPicture = default_dac_detail::MakePicture();

// The attribute controller's palette registers in text mode: text colour k is shown through
// DAC entry kTextPaletteRegs[k] (so brown is EGA colour 20 and the bright colours are 56-63).
inline constexpr std::array<std::uint8_t, 16> kTextPaletteRegs = {
    0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace vga
