// Damaged copies of the gallery's GIFs through the viewer's decoding, built with the address
// and undefined-behaviour sanitizers: each must be refused with a reason or shown, never crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "outside/2show/gifview.h"

namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  std::size_t Below(std::size_t n) { return n ? Next() % n : 0; }
};

// One of a few kinds of damage: flipped bytes, a cut, inserted junk, a stretch of 0xFF (which
// makes sizes and codes large), most of it near the start where the sizes and tables are.
std::vector<std::uint8_t> Damage(std::vector<std::uint8_t> f, Lcg& rng) {
  std::size_t near = std::min<std::size_t>(f.size(), 900);
  switch (rng.Below(4)) {
    case 0:
      for (int i = 0, n = 1 + int(rng.Below(8)); i < n; ++i)
        f[rng.Below(rng.Below(2) ? near : f.size())] ^= std::uint8_t(1 + rng.Below(255));
      break;
    case 1:
      f.resize(rng.Below(f.size()));
      break;
    case 2: {
      std::size_t at = rng.Below(near);
      for (int i = 0, n = 1 + int(rng.Below(16)); i < n; ++i)
        f.insert(f.begin() + std::ptrdiff_t(at), std::uint8_t(rng.Below(256)));
      break;
    }
    default: {
      std::size_t at = rng.Below(near);
      for (std::size_t i = at; i < f.size() && i < at + 1 + rng.Below(6); ++i) f[i] = 0xFF;
    }
  }
  return f;
}

TEST(GifViewFuzz, DamagedFilesAreRefusedOrShown) {
  std::string dir = (std::filesystem::temp_directory_path() / "gifview-fuzz-XXXXXX").string();
  dir = mkdtemp(dir.data());
  std::string path = dir + "/damaged.gif";
  Lcg rng{12345};
  for (const char* name : {"nimbus.gif", "tarkos.gif", "willow.gif", "beacon.gif", "harbor.gif",
                           "gryphon.gif", "lantern.gif", "pilgrim.gif", "corsair.gif"}) {
    std::vector<std::uint8_t> good = ReadBytes(std::string(GIF_DIR) + "/" + name);
    ASSERT_FALSE(good.empty()) << name;
    for (int round = 0; round < 40; ++round) {
      std::vector<std::uint8_t> bad = Damage(good, rng);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
      gifview::Movie movie;
      std::string error;
      gifview::Screen screen;
      int delay = 0;
      if (movie.Open(path, error)) {
        for (int frame = 0; frame < 3; ++frame)
          ASSERT_TRUE(movie.NextFrame(screen, delay)) << name << " round " << round;
      } else {
        EXPECT_FALSE(error.empty()) << name << " round " << round;
        EXPECT_FALSE(movie.NextFrame(screen, delay)) << name << " round " << round;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
