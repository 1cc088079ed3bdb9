// The bytes of a sound stream as the tests write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// `v` little-endian, as the header's numbers are.
inline std::string U32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

// `count` samples, little-endian, some negative, never 0 (so silence in a recording is never
// the stream's own); their values appended to `values` when given.
inline std::string Samples(int count, std::vector<std::int16_t>* values = nullptr) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const auto v = static_cast<std::int16_t>((i % 2 ? -1 : 1) * (1 + i * 997 % 32000));
    if (values) values->push_back(v);
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(static_cast<std::uint16_t>(v) >> 8);
  }
  return s;
}

}  // namespace soundtest
