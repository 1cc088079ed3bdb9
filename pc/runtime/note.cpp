#include "pc/runtime/note.h"

#include <algorithm>

namespace vgaterm {

vga::State FailureScreen(const vga::State& s) {
  vga::State shown = s;
  if (!vga::IsTextMode(shown.mode)) {
    shown.mode = vga::kTextMode;
    shown.cols = vga::kCols;
    shown.dac = vga::DefaultDac(vga::kTextMode);
  }
  const int cols = shown.cols;
  const auto bottom = shown.text.begin() + (vga::kRows - 1) * cols;
  const auto end = shown.text.begin() + vga::kRows * cols;
  if (std::any_of(bottom, end,
                  [](const vga::Cell& c) { return c.ch != ' ' && c.ch != 0 && c.ch != 0xFF; })) {
    std::copy(shown.text.begin() + cols, end, shown.text.begin());
    std::fill(bottom, end, vga::Cell{});
  }
  ++shown.version;
  return shown;
}

vga::Frame NoteRow(const std::string& text, const vga::Font& font) {
  vga::State row;
  vga::SetMode(row, vga::kTextMode);
  for (int c = 0; c < vga::kCols; ++c) {
    const char ch = c < static_cast<int>(text.size()) ? text[c] : ' ';
    row.text[c] = vga::Cell{static_cast<std::uint8_t>(ch), 0x70};
  }
  vga::Frame f;
  vga::Render(row, font, true, false, f);
  // Its top row of cells.
  f.height = machine::kCellHeight;
  f.pixels.resize(static_cast<std::size_t>(f.width) * f.height);
  return f;
}

}  // namespace vgaterm
