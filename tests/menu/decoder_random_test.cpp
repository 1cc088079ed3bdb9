// The decoder's fast paths against a plain model of the decoding rules, on random pictures made
// to hit the edges: runs across row ends, widths near the fast path's limits, data that stops
// early, zero-length runs, pictures larger than the screen.
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "tests/menu/helpers.h"

namespace {

// Straight from the rules: rows at 320·row, each pixel written only on its screen row and the
// screen, the source read only below `size`; but the last row of a picture that fits the
// screen's width goes on to the end of video memory.
void ModelDraw(const std::uint8_t* f, std::size_t size, std::uint8_t* screen) {
  if (size < 12) return;
  int width = (f[8] | f[9] << 8) - (f[4] | f[5] << 8) + 1;
  if (width % 2 != 0) width++;
  const int height = (f[10] | f[11] << 8) - (f[6] | f[7] << 8) + 1;
  if (width < 1) return;
  std::size_t src = 128;
  for (int row = 0; row < height && row < 200; row++) {
    const int limit = width <= 320 && row == height - 1 ? 64000 - row * 320 : 320;
    for (int x = 0; x < width;) {
      if (src >= size) return;
      int b = f[src++], n = 1, c = b;
      if (b >= 192) {
        if (src >= size) return;
        n = b - 192;
        c = f[src++];
      }
      for (int k = 0; k < n; k++) {
        if (x + k < limit) screen[row * 320 + x + k] = static_cast<std::uint8_t>(c);
      }
      x += n;
    }
  }
}

std::string RandomPicture(std::mt19937& rng) {
  auto pick = [&rng](std::initializer_list<int> v) {
    return *(v.begin() + static_cast<std::ptrdiff_t>(rng() % v.size()));
  };
  const int width = pick({1, 2, 3, 15, 16, 17, 63, 64, 65, 66, 127, 128, 129, 255, 300, 318, 319,
                          320, 321, 400, 0, -5, 65535});
  const int height = pick({1, 2, 3, 7, 100, 199, 200, 201, 300});
  const int xmin = static_cast<int>(rng() % 3);
  std::string f(128, '\0');
  const int xmax = (xmin + width - 1) & 0xFFFF, ymax = height - 1;
  f[4] = static_cast<char>(xmin);
  f[8] = static_cast<char>(xmax & 0xFF), f[9] = static_cast<char>(xmax >> 8);
  f[10] = static_cast<char>(ymax & 0xFF), f[11] = static_cast<char>(ymax >> 8);
  // Codes: mostly literals and short runs, some long runs and runs of nothing.
  const std::size_t size = std::min<std::size_t>(12 + rng() % 66000, kPictureReadBytes);
  const int style = static_cast<int>(rng() % 4);
  while (f.size() < size) {
    const unsigned r = rng() % 100;
    if (style == 0 || r < 40) {
      f += static_cast<char>(rng() % 192);
    } else if (r < 90) {
      f += static_cast<char>(192 + 1 + rng() % (style == 3 ? 63 : 4));
      f += static_cast<char>(rng());
    } else if (r < 95) {
      f += static_cast<char>(192);
      f += static_cast<char>(rng());
    } else {
      f += static_cast<char>(192 + 63);
      f += static_cast<char>(rng());
    }
  }
  f.resize(size);
  return f;
}

TEST(Decoder, FastPathsDecodeAsTheRulesSay) {
  menutest::FreshProgram();
  std::mt19937 rng(20241222);
  std::vector<std::uint8_t> before(kVideoBytes), want(kVideoBytes);
  for (int i = 0; i < 1500; i++) {
    const std::string file = RandomPicture(rng);
    // A previous picture on screen, stale bytes after the file in the buffer, a DAC to guard.
    for (int k = 0; k < kVideoBytes; k++) before[k] = static_cast<std::uint8_t>(k * 31 + i * 7);
    std::memcpy(fake::Pc().video, before.data(), before.size());
    std::memcpy(PictureBuffer, file.data(), file.size());
    std::memset(PictureBuffer + file.size(), 0xC5, kPictureBufferBytes - file.size());
    PictureSize = static_cast<std::uint16_t>(file.size());
    for (int k = 0; k < 768; k++) fake::Pc().dac.colours[k] = static_cast<std::uint8_t>(k % 64);

    DrawPicture(0, 0, PictureBuffer);

    want = before;
    ModelDraw(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), want.data());
    const std::uint8_t* got = fake::Pc().video;
    int first_bad = -1;
    for (int k = 0; k < kVideoBytes && first_bad < 0; k++) {
      if (got[k] != want[k]) first_bad = k;
    }
    ASSERT_EQ(first_bad, -1) << "case " << i << ", " << file.size() << " bytes: pixel ("
                             << first_bad % 320 << "," << first_bad / 320 << ")";
    for (int k = 0; k < 768; k++) {
      ASSERT_EQ(fake::Pc().dac.colours[k], k % 64) << "case " << i << ": wrote past video memory";
    }
    fake::Pc().log.clear();
  }
}

}  // namespace
