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
    // twice as wide on the monitor, so the screen keeps its 4:3. As many of the 25 rows as fit.
    place_ = Placement{std::max(0, (size.cols - vga::kCols) / 2),
                       std::max(0, (size.rows - vga::kRows) / 2), vga::kCols,
                       std::min(size.rows, vga::kRows), 0, 0};
    too_small_ = size.cols < vga::kCols || size.rows < kMinTextRows;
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
      std::string note = "vgaterm needs at least 80x" + std::to_string(kMinTextRows) +
                         " cells (this is " + std::to_string(size.cols) + "x" +
                         std::to_string(size.rows) + ")";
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

// The mark of hidden rows: ▲ (rows above), ▼ (rows below), black on grey.
constexpr std::uint8_t kMarkAbove = 0x1E, kMarkBelow = 0x1F, kMarkAttr = 0x70;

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

int FirstShownRow(int rows, int cursor_row) {
  if (rows >= vga::kRows) return 0;
  return std::clamp(cursor_row - rows + 1, 0, vga::kRows - rows);
}

void Screen::DrawText(const vga::State& s, std::string& out) {
  const std::size_t before = out.size();
  const bool mono = s.mode == vga::kMonoMode;
  const int cols = s.cols, span = vga::kCols / cols;  // terminal cells a text cell takes
  const auto& regs = machine::TextPaletteRegs(s.mode);
  std::uint32_t colour[16];
  for (int k = 0; k < 16; ++k) colour[k] = Rgb24(s.dac[regs[k]]);

  // One terminal cell: CP437 `ch` with `attr`'s look, in the colours `fg` and `bg` where the
  // terminal has truecolor; sent only when it is not what the cell shows already.
  auto put = [&](int row, int col, std::uint8_t ch, std::uint8_t attr, std::uint32_t fg,
                 std::uint32_t bg) {
    // Attribute and, in truecolor, the colours shown: a text palette change redraws too.
    std::uint64_t pen = attr;
    if (caps_.truecolor) pen |= (std::uint64_t{fg} << 8) | (std::uint64_t{bg} << 32);
    const std::uint64_t key = (pen << 8) | ch;
    std::uint64_t& drawn = cells_[static_cast<std::size_t>(row) * place_.cols + col];
    if (drawn == key) return;
    drawn = key;
    MoveTo(place_.row + row, place_.col + col, out);
    if (pen != pen_) {
      out += "\x1b[0;";
      if (caps_.truecolor) {
        AppendColour(out, true, fg, true);
        out += ';';
        AppendColour(out, false, bg, true);
      } else if (mono) {
        // The grey of the register's entry in the DAC as mode 7 loads it.
        static constexpr int kFg[3] = {30, 37, 97};
        AppendInt(out, kFg[machine::MonoLevel(regs[attr & 15])]);
        out += ';';
        AppendInt(out, machine::MonoLevel(regs[(attr >> 4) & 7]) == 0 ? 40 : 47);
      } else {
        AppendInt(out, (attr & 8 ? 90 : 30) + machine::VgaToAnsi(attr & 7));
        out += ';';
        AppendInt(out, 40 + machine::VgaToAnsi((attr >> 4) & 7));
      }
      if (mono && machine::MonoUnderline(attr)) out += ";4";
      if (attr & 0x80) out += ";5";
      out += 'm';
      pen_ = pen;
    }
    cp437::AppendUtf8(out, ch);
    ++cur_col_;
  };

  // The rows that fit: the window over the 25 that holds the cursor, with a mark on the last
  // column of its top row when rows are hidden above it, of its bottom row when below.
  const int first = FirstShownRow(place_.rows, s.row);
  const int shown = place_.rows;
  for (int row = 0; row < shown; ++row) {
    const int r = first + row;
    std::uint8_t mark = 0;
    if (row == 0 && first > 0) mark = kMarkAbove;
    else if (row == shown - 1 && r < vga::kRows - 1) mark = kMarkBelow;
    for (int c = 0; c < cols; ++c) {
      const vga::Cell cell = s.At(r, c);
      const std::uint32_t fg = colour[cell.attr & 15], bg = colour[(cell.attr >> 4) & 7];
      // A 40-column cell's two halves; an 80-column cell is the right "half" alone.
      const CellPair pair = span == 1 ? CellPair{0, cell.ch} : Widened(cell.ch);
      if (span == 2) put(row, 2 * c, pair.left, cell.attr, fg, bg);
      if (mark && c == cols - 1) {
        // Black on grey whatever the palette: vgaterm's, not the program's.
        put(row, vga::kCols - 1, mark, kMarkAttr, 0x000000, 0xAAAAAA);
      } else {
        put(row, span * c + span - 1, pair.right, cell.attr, fg, bg);
      }
    }
  }
  // The terminal's own cursor stands for the VGA's (on the left half of a 40-column cell).
  if (out.size() == before && s.row == cursor_row_ && s.col == cursor_col_) return;
  MoveTo(place_.row + s.row - first, place_.col + s.col * span, out);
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
