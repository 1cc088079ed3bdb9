#include "pc/runtime/overlay.h"

#include <algorithm>
#include <string_view>

#include "machine/cp437.h"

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
  std::string_view rest = text;
  for (int c = 0; c < vga::kCols; ++c) {
    int ch = ' ';
    if (!rest.empty()) {
      const cp437::Utf8Char u = cp437::DecodeUtf8(rest);
      rest.remove_prefix(u.len ? u.len : 1);
      ch = u.len ? cp437::FromUnicode(u.cp) : -1;
      if (ch < 0) ch = '?';
    }
    row.text[c] = vga::Cell{static_cast<std::uint8_t>(ch), 0x70};
  }
  vga::Frame f;
  vga::Render(row, font, true, false, f);
  // Its top row of cells.
  f.height = machine::kCellHeight;
  f.pixels.resize(static_cast<std::size_t>(f.width) * f.height);
  return f;
}

void DrawNote(const vga::Frame& note, const Rect& picture, ScaleMode mode, std::uint32_t* dst,
              int pitch) {
  const int nh = std::max(machine::kCellHeight, picture.h / vga::kRows);
  const Rect where{picture.x, picture.y + picture.h - nh, picture.w, nh};
  const Fit fit{std::max(1, where.w / note.width), std::max(1, where.h / note.height), where};
  Scaler scaler;
  scaler.Prepare(note.width, note.height, fit, mode);
  scaler.Draw(note.pixels.data(), note.width, dst, pitch, where);
}

void DrawRecordingMark(std::uint32_t* dst, int pitch, int w, int h) {
  const int r = std::max(4, h / 60);
  const int cx = w - 2 * r, cy = 2 * r;
  for (int dy = -r; dy <= r; ++dy) {
    if (cy + dy < 0 || cy + dy >= h) continue;
    int dx = 0;
    while ((dx + 1) * (dx + 1) + dy * dy <= r * r) ++dx;
    std::uint32_t* row = dst + static_cast<std::size_t>(cy + dy) * pitch;
    for (int x = std::max(0, cx - dx); x <= std::min(w - 1, cx + dx); ++x) row[x] = 0xFFE01010u;
  }
}

}  // namespace vgaterm
