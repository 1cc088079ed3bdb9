// Pillow's view of a GIF (expected_frame.py): shown frame `n` fitted to 320x200 as the viewer
// fits it, as 8-bit RGB bytes; empty when the script failed. `out` is the file it goes through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

inline std::vector<std::uint8_t> ExpectedFrame(const std::string& gif, int n,
                                               const std::string& out) {
  const support::Result r =
      support::Run({.argv = {PYTHON3_EXE, EXPECTED_FRAME_PY, gif, out, std::to_string(n)}}, 60000);
  if (r.exit_code != 0) return {};
  return support::ReadBytes(out);
}
