// What the terminal output's tests share: the output's names, libvterm to play the output into,
// the adapter's colours as 24-bit RGB, and the area mean of a picture by its definition.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/terminal/termout.h"

namespace termout {

// The terminal output's own names the tests use throughout (`using namespace termout`).
using vgaterm::term::Caps;
using vgaterm::term::Graphics;
using vgaterm::term::Screen;
using vgaterm::term::Size;

// A terminal to play the output into.
class Vt {
 public:
  Vt(int rows, int cols) : cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Vt() { vterm_free(vt_); }
  void Write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  VTermScreenCell Cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  // The cursor's row and column, 0-based.
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  std::string Row(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      const std::uint32_t ch = Cell(row, c).chars[0];
      s += ch && ch < 128 ? static_cast<char>(ch) : ' ';
    }
    return s;
  }

 private:
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
};

inline std::uint32_t Rgb(const vga::Rgb666& c) {
  return (vga::Expand6(c.r) << 16) | (vga::Expand6(c.g) << 8) | vga::Expand6(c.b);
}
inline std::uint32_t RgbOf(const VTermColor& c) {
  return (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

// The mean of the source pixels under pixel (x, y) of a w x h image, each weighted by the area of
// it that pixel covers: the definition, pixel by pixel in whole numbers (a source pixel w by h
// units, an image pixel sw by sh), rounded half up.
inline std::uint32_t AreaMean(const std::uint8_t* pixels, int sw, int sh,
                              const std::uint32_t* palette, int w, int h, int x, int y) {
  auto overlap = [](long a0, long a1, long b0, long b1) {
    return std::max(0L, std::min(a1, b1) - std::max(a0, b0));
  };
  long sum[3] = {}, total = 0;
  // Only the source pixels near it, with a pixel to spare on each side: the rest cover nothing.
  for (int v = std::max(0, y * sh / h - 1); v <= std::min(sh - 1, (y + 1) * sh / h + 1); ++v) {
    const long wy = overlap(long{v} * h, long{v + 1} * h, long{y} * sh, long{y + 1} * sh);
    for (int u = std::max(0, x * sw / w - 1); u <= std::min(sw - 1, (x + 1) * sw / w + 1); ++u) {
      const long wx = overlap(long{u} * w, long{u + 1} * w, long{x} * sw, long{x + 1} * sw);
      const std::uint32_t c = palette[pixels[v * sw + u]];
      for (int k = 0; k < 3; ++k) sum[k] += wx * wy * ((c >> (16 - 8 * k)) & 0xFF);
      total += wx * wy;
    }
  }
  std::uint32_t mean = 0;
  for (int k = 0; k < 3; ++k) {
    mean = mean << 8 | static_cast<std::uint32_t>((sum[k] + total / 2) / total);
  }
  return mean;
}

// The adapter's picture through its DAC, for AreaMean.
inline std::vector<std::uint32_t> Palette(const vga::State& s) {
  std::vector<std::uint32_t> p(256);
  for (int i = 0; i < 256; ++i) p[i] = Rgb(s.dac[i]);
  return p;
}

inline std::uint32_t Nearest256Of(std::uint32_t rgb) {
  return static_cast<std::uint32_t>(
      vgaterm::term::Nearest256(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
}

}  // namespace termout
