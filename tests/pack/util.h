// Shared by the pack's tests: Pillow as the independent reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace packtest {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> palette;  // 768 bytes as stored, 8-bit
  std::vector<std::uint8_t> pixels;
};

// Runs the Pillow reader over the files (one interpreter for all of them).
inline std::vector<Decoded> PillowDecode(const std::string& kind,
                                         const std::vector<std::string>& files,
                                         const support::ScratchDir& dir) {
  std::vector<std::string> argv = {PYTHON3_EXE, PILLOW_DECODE, kind};
  for (std::size_t i = 0; i < files.size(); ++i) {
    argv.insert(argv.end(), {files[i], dir / ("out" + std::to_string(i))});
  }
  const support::Result r = support::Run({.argv = argv}, 60000);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Decoded> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::vector<std::uint8_t> raw = support::ReadBytes(dir / ("out" + std::to_string(i)));
    Decoded d;
    if (raw.size() >= 4 + 768) {
      d.width = raw[0] | raw[1] << 8;
      d.height = raw[2] | raw[3] << 8;
      d.palette.assign(raw.begin() + 4, raw.begin() + 4 + 768);
      d.pixels.assign(raw.begin() + 4 + 768, raw.end());
    }
    out.push_back(d);
  }
  return out;
}

}  // namespace packtest
