#include "pc/adapter/vga.h"

namespace vga {

namespace {

std::array<Rgb666, 256> ToRgb(const machine::DacTable& t) {
  std::array<Rgb666, 256> out{};
  for (int i = 0; i < 256; ++i) out[i] = {t[i * 3], t[i * 3 + 1], t[i * 3 + 2]};
  return out;
}

}  // namespace

const std::array<Rgb666, 256>& DefaultDac(int mode) {
  static const std::array<Rgb666, 256> text = ToRgb(machine::kDefaultDacText);
  static const std::array<Rgb666, 256> mono = ToRgb(machine::kDefaultDacMono);
  static const std::array<Rgb666, 256> picture = ToRgb(machine::kDefaultDacPicture);
  return mode == kPictureMode ? picture : mode == kMonoMode ? mono : text;
}

void SetMode(State& s, int mode) {
  s.mode = machine::ModeExists(mode) ? mode : kTextMode;
  s.cols = machine::TextCols(s.mode);
  // The BIOS clears the whole of video memory on a mode set, text and picture alike.
  s.text.fill(Cell{});
  s.pixels.fill(0);
  s.dac = DefaultDac(s.mode);
  s.row = 0;
  s.col = 0;
  ++s.version;
}

}  // namespace vga
