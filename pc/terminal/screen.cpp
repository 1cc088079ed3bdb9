// The terminal's screen kept up to date: entering and leaving it, a full redraw when the mode or
// the size changes, and the drawers that send only changed cells (the text modes, half-blocks).
#include "pc/terminal/termout.h"

#include <algorithm>

#include "machine/colours.h"
#include "machine/cp437.h"
#include "machine/dac.h"
#include "pc/terminal/sequences.h"

namespace vgaterm::term {

std::string Screen::Enter() { return "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J"; }

std::string Screen::Leave() const {
  std::string out;
  if (caps_.sync) out += "\x1b[?2026l";
  if (image_shown_ || caps_.graphics == Graphics::kKitty) out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
  out += "\x1b[0m\x1b[?25h\x1b[?1049l";
  return out;
}

void Screen::MoveTo(int row, int col, std::string& out) {
  if (row == cur_row_ && col == cur_col_) return;
  out += "\x1b[";
  AppendInt(out, row + 1);
  out += ';';
  AppendInt(out, col + 1);
  out += 'H';
  cur_row_ = row;
  cur_col_ = col;
}

void Screen::Reset(const vga::State& s, const Size& size, std::string& out) {
  if (image_shown_) {
    out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
    image_shown_ = false;
  }
  out += "\x1b[0m\x1b[?25l\x1b[2J";
  pen_ = ~std::uint64_t{0};
  cur_row_ = cur_col_ = -1;
  mode_ = s.mode;
  size_ = size;
  valid_ = true;
  too_small_ = message_shown_ = false;
  cursor_row_ = cursor_col_ = -1;
  version_ = s.version - 1;  // anything but the current one
  if (vga::IsTextMode(s.mode)) {
    // 80 terminal columns in every text mode: a 40-column cell takes two, as its pixels are
    // twice as wide on the monitor, so the screen keeps its 4:3.
    place_ = Placement{std::max(0, (size.cols - vga::kCols) / 2),
                       std::max(0, (size.rows - vga::kRows) / 2), vga::kCols, vga::kRows, 0, 0};
    too_small_ = size.cols < vga::kCols || size.rows < vga::kRows;
  } else {
    place_ = PlacePicture(size, caps_.graphics);
  }
  // No key is all ones: every cell counts as changed.
  cells_.assign(static_cast<std::size_t>(place_.cols) * place_.rows, ~std::uint64_t{0});
}

void Screen::Draw(const vga::State& s, const Size& size, std::string& out) {
  const std::size_t start = out.size();
  if (caps_.sync) out += "\x1b[?2026h";
  const std::size_t body = out.size();
  if (!valid_ || s.mode != mode_ || !(size == size_)) Reset(s, size, out);
  if (too_small_) {
    if (!message_shown_) {
      MoveTo(0, 0, out);
      std::string note = "vgaterm needs 80x25 cells (this is " + std::to_string(size.cols) +
                         "x" + std::to_string(size.rows) + ")";
      out.append(note, 0, static_cast<std::size_t>(std::max(size.cols, 1)));
      cur_row_ = cur_col_ = -1;
      message_shown_ = true;
    }
  } else if (vga::IsTextMode(s.mode)) {
    DrawText(s, out);
  } else if (caps_.graphics == Graphics::kBlocks) {
    DrawBlocks(s, out);
  } else if (s.version != version_) {
    if (caps_.graphics == Graphics::kKitty) DrawKitty(s, out);
    else DrawSixel(s, out);
  }
  version_ = s.version;
  if (out.size() == body) {
    out.resize(start);
    return;
  }
  if (caps_.sync) out += "\x1b[?2026l";
}

namespace {

// What the right half of a 40-column cell shows, drawn as two terminal cells: the line that a
// line-drawing character's right arm continues in (so boxes join, as the ninth column joins
// them), the block halves and shades as the stretched glyph covers them, else a blank.
struct CellPair {
  std::uint8_t left, right;
};
CellPair Widened(std::uint8_t ch) {
  switch (ch) {
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDF:  // shades, full, halves
      return {ch, ch};
    case 0xDD:  // the left half block covers the left cell
      return {0xDB, ' '};
    case 0xDE:  // the right half block the right one
      return {' ', 0xDB};
    default:
      break;
  }
  // C0h-DAh with a right arm: single ones continue in ─ (C4h), double ones in ═ (CDh).
  static constexpr char kArm[] = "ssssssdsddddddddsdssddssd s";  // C0h..DAh; ' ' none
  if (ch >= 0xC0 && ch <= 0xDA && kArm[ch - 0xC0] != ' ') {
    return {ch, kArm[ch - 0xC0] == 's' ? std::uint8_t{0xC4} : std::uint8_t{0xCD}};
  }
  return {ch, ' '};
}

}  // namespace

void Screen::DrawText(const vga::State& s, std::string& out) {
  const std::size_t before = out.size();
  const bool mono = s.mode == vga::kMonoMode;
  const int cols = s.cols, span = vga::kCols / cols;  // terminal cells a text cell takes
  const auto& regs = machine::TextPaletteRegs(s.mode);
  std::uint32_t colour[16];
  for (int k = 0; k < 16; ++k) colour[k] = Rgb24(s.dac[regs[k]]);
  for (int r = 0; r < vga::kRows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const vga::Cell cell = s.At(r, c);
      const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
      const bool blink = cell.attr & 0x80;
      const bool underline = mono && machine::MonoUnderline(cell.attr);
      // Attribute and, in truecolor, the colours shown: a text palette change redraws too.
      std::uint64_t pen = cell.attr;
      if (caps_.truecolor) {
        pen |= (std::uint64_t{colour[fg]} << 8) | (std::uint64_t{colour[bg]} << 32);
      }
      const std::uint64_t key = (pen << 8) | cell.ch;
      std::uint64_t& drawn = cells_[static_cast<std::size_t>(r) * cols + c];
      if (drawn == key) continue;
      drawn = key;
      MoveTo(place_.row + r, place_.col + c * span, out);
      if (pen != pen_) {
        out += "\x1b[0;";
        if (caps_.truecolor) {
          AppendColour(out, true, colour[fg], true);
          out += ';';
          AppendColour(out, false, colour[bg], true);
        } else if (mono) {
          // The grey of the register's entry in the DAC as mode 7 loads it.
          static constexpr int kFg[3] = {30, 37, 97};
          AppendInt(out, kFg[machine::MonoLevel(regs[fg])]);
          out += ';';
          AppendInt(out, machine::MonoLevel(regs[bg]) == 0 ? 40 : 47);
        } else {
          AppendInt(out, (fg & 8 ? 90 : 30) + machine::VgaToAnsi(fg));
          out += ';';
          AppendInt(out, 40 + machine::VgaToAnsi(bg));
        }
        if (underline) out += ";4";
        if (blink) out += ";5";
        out += 'm';
        pen_ = pen;
      }
      if (span == 1) {
        cp437::AppendUtf8(out, cell.ch);
      } else {
        const CellPair pair = Widened(cell.ch);
        cp437::AppendUtf8(out, pair.left);
        cp437::AppendUtf8(out, pair.right);
      }
      cur_col_ += span;
    }
  }
  // The terminal's own cursor stands for the VGA's (on the left half of a 40-column cell).
  if (out.size() == before && s.row == cursor_row_ && s.col == cursor_col_) return;
  MoveTo(place_.row + s.row, place_.col + s.col * span, out);
  if (cursor_row_ < 0) out += "\x1b[?25h";
  cursor_row_ = s.row;
  cursor_col_ = s.col;
}

void Screen::DrawBlocks(const vga::State& s, std::string& out) {
  std::uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = Rgb24(s.dac[i]);
  const int w = place_.cols, h = place_.rows * 2;
  ScalePicture(s.pixels.data(), vga::kWidth, vga::kHeight, palette, w, h, sampling_, scaled_);
  // Without truecolor, each half-cell's mean becomes its nearest 256-colour entry: quantised
  // after averaging, so a thin line or a mixed edge keeps its share of the colour.
  if (!caps_.truecolor) {
    for (std::uint32_t& c : scaled_) {
      c = static_cast<std::uint32_t>(Nearest256(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
    }
  }
  std::uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;
  if (pen_ != ~std::uint64_t{0}) fg = static_cast<std::uint32_t>(pen_), bg = pen_ >> 32;
  for (int r = 0; r < place_.rows; ++r) {
    const std::uint32_t* upper = scaled_.data() + static_cast<std::size_t>(2 * r) * w;
    const std::uint32_t* lower = upper + w;
    for (int c = 0; c < w; ++c) {
      const std::uint32_t top = upper[c], bottom = lower[c];
      const std::uint64_t key = top | (std::uint64_t{bottom} << 32);
      std::uint64_t& drawn = cells_[static_cast<std::size_t>(r) * place_.cols + c];
      if (drawn == key) continue;
      drawn = key;
      MoveTo(place_.row + r, place_.col + c, out);
      // One colour over the whole cell is a blank on that background.
      const bool solid = top == bottom;
      const bool need_fg = !solid && fg != top;
      if (need_fg || bg != bottom) {
        out += "\x1b[";
        if (need_fg) {
          AppendColour(out, true, top, caps_.truecolor);
          fg = top;
        }
        if (bg != bottom) {
          if (need_fg) out += ';';
          AppendColour(out, false, bottom, caps_.truecolor);
          bg = bottom;
        }
        out += 'm';
      }
      out += solid ? " " : "\xe2\x96\x80";  // U+2580 upper half block
      ++cur_col_;
    }
  }
  pen_ = fg | (std::uint64_t{bg} << 32);
}

}  // namespace vgaterm::term
