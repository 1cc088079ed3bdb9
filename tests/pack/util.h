// Shared by the pack's tests: files, a scratch directory, and Pillow as the independent reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace packtest {

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh directory under the build's temporary space, removed at the end of the test.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "packtest-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> palette;  // 768 bytes as stored, 8-bit
  std::vector<std::uint8_t> pixels;
};

// Runs the Pillow reader over the files (one interpreter for all of them).
inline std::vector<Decoded> PillowDecode(const std::string& kind,
                                         const std::vector<std::string>& files,
                                         const ScratchDir& dir) {
  std::string cmd = std::string("/usr/bin/python3 ") + PILLOW_DECODE + " " + kind;
  for (std::size_t i = 0; i < files.size(); ++i)
    cmd += " '" + files[i] + "' '" + dir / ("out" + std::to_string(i)) + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<Decoded> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::vector<std::uint8_t> raw = ReadBytes(dir / ("out" + std::to_string(i)));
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
