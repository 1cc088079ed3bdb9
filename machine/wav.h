// The 44-byte header of a 16-bit PCM WAV file, as vgaterm's --audio and dmp's render write it.
#pragma once

#include <cstdint>
#include <cstring>

namespace machine {

// `data_bytes` of `channels` interleaved 16-bit samples at `rate`, little-endian.
inline void WavHeader(std::uint8_t h[44], std::uint32_t rate, std::uint32_t channels,
                      std::uint32_t data_bytes) {
  auto u16 = [](std::uint8_t* p, std::uint32_t v) { p[0] = v & 0xFF, p[1] = v >> 8 & 0xFF; };
  auto u32 = [&](std::uint8_t* p, std::uint32_t v) { u16(p, v & 0xFFFF), u16(p + 2, v >> 16); };
  std::memcpy(h, "RIFF", 4);
  u32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  u32(h + 16, 16);
  u16(h + 20, 1);  // PCM
  u16(h + 22, channels);
  u32(h + 24, rate);
  u32(h + 28, rate * channels * 2);
  u16(h + 32, channels * 2);
  u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  u32(h + 40, data_bytes);
}

}  // namespace machine
