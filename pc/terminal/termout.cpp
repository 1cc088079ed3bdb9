/*
 * Probes a terminal for its graphics abilities, paints VGA frames on it as escape sequences, and
 * turns its input into keys. Detect sends the queries and has ParseReplies fill in the Caps by
 * which Screen picks its drawer. Screen::Draw appends to a string and writes nothing itself. It
 * runs Reset when the mode or size changes, and the drawers rely on the state Reset leaves:
 * placement, pen, cursor position and the key of each drawn cell. KeyReader works on its own,
 * buffering bytes until they form a whole key or a terminal's answer, with a timeout to settle an
 * unfinished one.
 */
#include "pc/terminal/termout.h"

#include <poll.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/colours.h"
#include "machine/cp437.h"
#include "machine/dac.h"
#include "machine/termkeys.h"

namespace vgaterm::term {

namespace {

constexpr char kEsc = '\x1b';

std::uint32_t Rgb24(const vga::Rgb666& c) {
  return (std::uint32_t{vga::Expand6(c.r)} << 16) | (std::uint32_t{vga::Expand6(c.g)} << 8) |
         vga::Expand6(c.b);
}

void AppendInt(std::string& out, int v) {
  // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes cannot
  // truncate and n is the true length.
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%d", v);
  out.append(buf, static_cast<std::size_t>(n));
}

// "38;2;r;g;b" / "48;2;r;g;b", or the 256-colour form "38;5;n".
void AppendColour(std::string& out, bool fg, std::uint32_t rgb, bool truecolor) {
  // Only the parameters are appended, without the leading CSI or the final m, so callers can join
  // a foreground and a background with a semicolon.
  out += fg ? "38;" : "48;";
  if (truecolor) {
    out += "2;";
    AppendInt(out, static_cast<int>(rgb >> 16));
    out += ';';
    AppendInt(out, static_cast<int>((rgb >> 8) & 0xFF));
    out += ';';
    AppendInt(out, static_cast<int>(rgb & 0xFF));
  } else {
    out += "5;";
    AppendInt(out, static_cast<int>(rgb));
  }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, const std::uint8_t* p, std::size_t n) {
  // Whole groups of three bytes give four characters each; a remainder of one or two bytes is
  // padded with = to four. The single byte 0xFF becomes v = 0xFF0000, so indices 63 and 48, then
  // two pads: "/w==".
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < n) {
    const std::uint32_t v = (p[i] << 16) | (i + 1 < n ? p[i + 1] << 8 : 0);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// CSI parameters: up to 8 numbers, the rest ignored.
struct CsiParams {
  // Zeroed, so an omitted parameter reads as 0.
  int v[8] = {};
  // Counts parameters past the eighth too, although they are not stored, so loops over v must stop
  // at 8.
  int count = 0;
};

}  // namespace

// The match is exact and case-sensitive; on an unknown name out keeps its value.
bool ParseGraphics(std::string_view name, Graphics& out) {
  if (name == "kitty") out = Graphics::kKitty;
  else if (name == "sixel") out = Graphics::kSixel;
  else if (name == "blocks") out = Graphics::kBlocks;
  else return false;
  return true;
}

const char* GraphicsName(Graphics g) {
  switch (g) {
    case Graphics::kKitty: return "kitty";
    case Graphics::kSixel: return "sixel";
    case Graphics::kBlocks: return "blocks";
  }
  // Reached only by a value that is none of the enumerators.
  return "blocks";
}

// DA1 comes last: practically every terminal answers it, and answers come in the order asked, so
// its reply tells Detect that no earlier one is still due.
const char kQueries[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics: answers with i=31
    "\x1b[?2026$p"                                // DECRQM: synchronized output
    "\x1b[c";                                     // DA1

// Keeps no state between calls: Detect passes all bytes so far each time, so a sequence cut off at
// the end is just left for the next call. Typed keys mixed in with the replies are stepped over.
Replies ParseReplies(std::string_view in) {
  Replies r;
  for (std::size_t i = 0; i + 2 < in.size(); ++i) {
    if (in[i] != kEsc) continue;
    if (in[i + 1] == '_' && in[i + 2] == 'G') {
      const std::size_t end = in.find("\x1b\\", i + 3);
      if (end == std::string_view::npos) break;
      const std::string_view body = in.substr(i + 3, end - i - 3);
      if (body.find("i=31") != std::string_view::npos) r.kitty = true;
      // This is the backslash of the ST; the loop's increment then moves to the byte after it.
      i = end + 1;
      continue;
    }
    if (in[i + 1] != '[' || in[i + 2] != '?') continue;
    CsiParams p;
    std::size_t j = i + 3;
    bool dollar = false;
    for (; j < in.size(); ++j) {
      const char c = in[j];
      if (c >= '0' && c <= '9') {
        // The first digit opens parameter one and each semicolon opens the next. For "?62;4c" this
        // leaves v = {62, 4} and a count of 2.
        if (p.count == 0) p.count = 1;
        // The cap keeps a long run of digits from overflowing: 99999 * 10 + 9 still fits an int.
        if (p.count <= 8) p.v[p.count - 1] = std::min(p.v[p.count - 1] * 10 + (c - '0'), 99999);
      } else if (c == ';') {
        // A semicolon before any digit means the first parameter was left out, so the count goes
        // straight to 2.
        p.count = p.count == 0 ? 2 : p.count + 1;
      } else if (c == '$') {
        dollar = true;
      } else {
        break;
      }
    }
    if (j >= in.size()) break;
    if (in[j] == 'c' && !dollar) {
      r.da1 = true;
      // Parameter 0 is the terminal's class, so the search for feature 4, sixel, starts at 1.
      for (int k = 1; k < std::min(p.count, 8); ++k) r.sixel |= p.v[k] == 4;
    } else if (in[j] == 'y' && dollar && p.v[0] == 2026) {
      // 1 set, 2 reset, 3 permanently set; 0 unknown and 4 permanently reset mean no.
      r.sync = p.v[1] >= 1 && p.v[1] <= 3;
    }
    i = j;
  }
  return r;
}

// The terminal must already be out of line mode, or replies, which carry no newline, would not
// become readable. Every byte read is appended to read_bytes, replies and typed keys alike, so the
// caller can still use the keys.
Caps Detect(int in_fd, int out_fd, std::chrono::milliseconds timeout, std::string& read_bytes) {
  Caps caps;
  const char* ct = std::getenv("COLORTERM");
  caps.truecolor = ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
  // Taken before the queries are written, so time spent writing comes out of the same allowance.
  const auto deadline = Clock::now() + timeout;
  std::string_view q(kQueries);
  while (!q.empty()) {
    const ssize_t n = write(out_fd, q.data(), q.size());
    if (n < 0 && errno == EINTR) continue;
    // With the queries not fully sent no answer is awaited; only truecolor has been determined.
    if (n <= 0) return caps;
    q.remove_prefix(static_cast<std::size_t>(n));
  }
  // Bytes the caller already had in read_bytes are not parsed as replies.
  const std::size_t start = read_bytes.size();
  Replies r;
  for (;;) {
    // Rounded up, so that a last fraction of a millisecond is still waited for as 1 instead of
    // being cut to 0.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{in_fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = read(in_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    read_bytes.append(buf, static_cast<std::size_t>(n));
    // Parsed again from the start, since a reply may be split between two reads.
    r = ParseReplies(std::string_view(read_bytes).substr(start));
    if (r.da1) break;
  }
  // Kitty wins over sixel when both answered, and half-blocks need no answer at all. After a
  // timeout this uses whatever replies came in time.
  caps.graphics = r.kitty ? Graphics::kKitty : r.sixel ? Graphics::kSixel : Graphics::kBlocks;
  caps.sync = r.sync;
  return caps;
}

Placement PlacePicture(const Size& size, Graphics g) {
  Placement p;
  // A size of zero counts as one cell, which also keeps the divisions by cols and rows below
  // valid.
  const int cols = std::max(size.cols, 1), rows = std::max(size.rows, 1);
  if (g == Graphics::kBlocks) {
    // A half-block is one pixel wide and two high in a cell twice as high as wide: square.
    const int w = std::clamp(std::min(cols, rows * 2 * 4 / 3), 1, 1024);
    // Two pixel rows share a cell, rounded up. For 80x24 cells, w is min(80, 64) = 64 and h is (48
    // + 1) / 2 = 24, centred at column 8, row 0.
    const int h = std::clamp((w * 3 / 4 + 1) / 2, 1, rows);
    p.cols = w;
    p.rows = h;
    p.width_px = w;
    p.height_px = h * 2;
  } else {
    // Kitty scales into cells; sixel draws pixels. Unknown cells are taken as 8x16, which
    // leaves larger ones a smaller picture rather than one that runs off the screen. The
    // bottom row stays free: a sixel image reaching it scrolls the screen.
    const int usable_rows = std::max(1, g == Graphics::kSixel ? rows - 1 : rows);
    const int cw = size.width_px > 0 ? std::max(1, size.width_px / cols) : 8;
    const int ch = size.height_px > 0 ? std::max(1, size.height_px / rows) : 16;
    // The largest 4:3 picture that fits. Sixel on 80x24 cells of unknown size has 23 usable rows:
    // min(640, 368 * 4 / 3) gives 490 wide and 367 high, which covers 62 by 23 cells.
    int w = std::min(cols * cw, usable_rows * ch * 4 / 3);
    if (g == Graphics::kSixel) w = std::min(w, 4 * vga::kWidth);
    // Four pixels is the least width that gives a 4:3 height of 3 without rounding to nothing.
    w = std::max(w, 4);
    const int h = std::max(3, w * 3 / 4);
    p.width_px = w;
    p.height_px = h;
    // Rounded up, so a partly covered cell counts as part of the picture.
    p.cols = std::clamp((w + cw - 1) / cw, 1, cols);
    p.rows = std::clamp((h + ch - 1) / ch, 1, usable_rows);
  }
  p.col = (cols - p.cols) / 2;
  p.row = (rows - p.rows) / 2;
  return p;
}

// Compares the best entry of the 6x6x6 cube with the best grey and returns the closer, the cube on
// a tie. Entries 0-15 are never returned, as terminals let users redefine them. For (128,128,128)
// the cube offers 135 at distance 147 and the ramp an exact 128, so the result is 232 + 12 = 244.
int Nearest256(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    // The strict comparison keeps the lower level on a tie: 115 lies midway between 95 and 135 and
    // becomes 95.
    for (int i = 1; i < 6; ++i)
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    return best;
  };
  auto dist = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int ri = level(r), gi = level(g), bi = level(b);
  const int cube = 16 + 36 * ri + 6 * gi + bi;
  const int cube_d = dist(kLevels[ri], kLevels[gi], kLevels[bi]);
  // Grey ramp 232-255: 8, 18, ..., 238.
  const int avg = (r + g + b) / 3;
  // Adding 5 rounds to the nearest step of ten. The clamp holds white, which would be step 25, at
  // the ramp's last grey, 238.
  const int gi2 = std::clamp((avg - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * gi2;
  return dist(grey, grey, grey) < cube_d ? 232 + gi2 : cube;
}

// ---- Screen ---------------------------------------------------------------------------------

std::string Screen::Enter() { return "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J"; }

// Undoes Enter in reverse, with the switch back from the alternate screen last. The synchronized
// update is closed first, in case output stopped inside one and the terminal is still holding back
// its display.
std::string Screen::Leave() const {
  std::string out;
  if (caps_.sync) out += "\x1b[?2026l";
  if (image_shown_ || caps_.graphics == Graphics::kKitty) out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
  out += "\x1b[0m\x1b[?25h\x1b[?1049l";
  return out;
}

// Takes zero-based positions; the terminal counts from 1. The tracked position must match the real
// cursor, so whoever prints afterwards has to advance cur_col_ or set both to -1, which matches no
// target and forces the next move to be written.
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
  // All ones stands for an unknown pen, so the next drawer sends its colours in full. DrawText and
  // DrawBlocks pack pen_ differently; clearing it here on a mode change keeps one from reading the
  // other's.
  pen_ = ~std::uint64_t{0};
  cur_row_ = cur_col_ = -1;
  mode_ = s.mode;
  size_ = size;
  valid_ = true;
  too_small_ = message_shown_ = false;
  // A negative row also tells DrawText that the cursor is hidden and must be shown again.
  cursor_row_ = cursor_col_ = -1;
  version_ = s.version - 1;  // anything but the current one
  if (s.mode == vga::kTextMode) {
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
  // Two marks: start is where this frame begins, body where its content begins after the sync
  // opener. If nothing follows body, the output is cut back to start and an unchanged frame costs
  // no bytes.
  const std::size_t start = out.size();
  if (caps_.sync) out += "\x1b[?2026h";
  const std::size_t body = out.size();
  if (!valid_ || s.mode != mode_ || !(size == size_)) Reset(s, size, out);
  if (too_small_) {
    if (!message_shown_) {
      MoveTo(0, 0, out);
      std::string note = "vgaterm needs 80x25 cells (this is " + std::to_string(size.cols) +
                         "x" + std::to_string(size.rows) + ")";
      // Cut to the terminal's width so that the note does not wrap.
      out.append(note, 0, static_cast<std::size_t>(std::max(size.cols, 1)));
      // The note moved the cursor without it being tracked.
      cur_row_ = cur_col_ = -1;
      message_shown_ = true;
    }
  } else if (s.mode == vga::kTextMode) {
    DrawText(s, out);
  } else if (caps_.graphics == Graphics::kBlocks) {
    // Called even when the version is unchanged, as the text drawer is: both compare cell by cell.
    // The image drawers below send a whole picture, so they run only on a new version.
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

void Screen::DrawText(const vga::State& s, std::string& out) {
  const std::size_t before = out.size();
  std::uint32_t colour[16];
  // A text colour goes through two tables: the attribute's number picks a palette register, and
  // that picks the DAC entry.
  for (int k = 0; k < 16; ++k) colour[k] = Rgb24(s.dac[machine::kTextPaletteRegs[k]]);
  for (int r = 0; r < vga::kRows; ++r) {
    for (int c = 0; c < vga::kCols; ++c) {
      const vga::Cell cell = s.text[r * vga::kCols + c];
      // The attribute's low four bits are the foreground, the next three the background, and the
      // top bit is blink, not a bright background.
      const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
      const bool blink = cell.attr & 0x80;
      // Attribute and, in truecolor, the colours shown: a text palette change redraws too.
      std::uint64_t pen = cell.attr;
      if (caps_.truecolor) {
        // The attribute takes bits 0-7, the foreground 8-31 and the background 32-55. That leaves
        // room for the key to shift it all up by 8 and put the character below.
        pen |= (std::uint64_t{colour[fg]} << 8) | (std::uint64_t{colour[bg]} << 32);
      }
      const std::uint64_t key = (pen << 8) | cell.ch;
      std::uint64_t& drawn = cells_[static_cast<std::size_t>(r) * vga::kCols + c];
      if (drawn == key) continue;
      drawn = key;
      MoveTo(place_.row + r, place_.col + c, out);
      if (pen != pen_) {
        // The leading 0 clears everything first, since blink set by an earlier cell would
        // otherwise carry over.
        out += "\x1b[0;";
        if (caps_.truecolor) {
          AppendColour(out, true, colour[fg], true);
          out += ';';
          AppendColour(out, false, colour[bg], true);
        } else {
          // Bit 3 of the foreground selects the bright range from 90. VgaToAnsi is needed because
          // VGA and ANSI number red and blue the other way round.
          AppendInt(out, (fg & 8 ? 90 : 30) + machine::VgaToAnsi(fg));
          out += ';';
          AppendInt(out, 40 + machine::VgaToAnsi(bg));
        }
        if (blink) out += ";5";
        out += 'm';
        pen_ = pen;
      }
      cp437::AppendUtf8(out, cell.ch);
      // Keeps the tracked column in step with the printed character, so a run of changed cells
      // needs only one move.
      ++cur_col_;
    }
  }
  // The terminal's own cursor stands for the VGA's.
  if (out.size() == before && s.row == cursor_row_ && s.col == cursor_col_) return;
  // Needed after any cell was drawn, as printing leaves the terminal's cursor behind the last one.
  MoveTo(place_.row + s.row, place_.col + s.col, out);
  if (cursor_row_ < 0) out += "\x1b[?25h";
  cursor_row_ = s.row;
  cursor_col_ = s.col;
}

void Screen::DrawBlocks(const vga::State& s, std::string& out) {
  std::uint32_t colour[256];
  for (int i = 0; i < 256; ++i) {
    colour[i] = Rgb24(s.dac[i]);
    if (!caps_.truecolor) {
      const std::uint32_t c = colour[i];
      // Without truecolor the table holds 256-colour indices instead of RGB values. Converting
      // here costs 256 searches a frame however many pixels are drawn.
      colour[i] = static_cast<std::uint32_t>(Nearest256(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
    }
  }
  const int w = place_.cols, h = place_.rows * 2;
  // Each terminal pixel shows the picture's pixel under its centre.
  std::array<int, 1024> sx{};
  const int cols = std::min(w, static_cast<int>(sx.size()));
  // The centre of column x, scaled to the source. With w = 64 and a 320-pixel picture, column 0
  // takes pixel 2 and column 63 takes 317, so the result stays inside the row.
  for (int x = 0; x < cols; ++x) sx[x] = (2 * x + 1) * vga::kWidth / (2 * w);
  // No 24-bit colour or palette index has this value, so with an unknown pen the first cell sends
  // the colours it needs.
  std::uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;
  if (pen_ != ~std::uint64_t{0}) fg = static_cast<std::uint32_t>(pen_), bg = pen_ >> 32;
  for (int r = 0; r < place_.rows; ++r) {
    // The two halves of cell row r are pixel rows 2r and 2r + 1. With h = 48 and 200 source rows,
    // cell row 0 shows rows 2 and 6.
    const int y0 = (2 * (2 * r) + 1) * vga::kHeight / (2 * h);
    const int y1 = (2 * (2 * r + 1) + 1) * vga::kHeight / (2 * h);
    const std::uint8_t* row0 = s.pixels.data() + y0 * vga::kWidth;
    const std::uint8_t* row1 = s.pixels.data() + y1 * vga::kWidth;
    for (int c = 0; c < cols; ++c) {
      const std::uint32_t top = colour[row0[sx[c]]], bottom = colour[row1[sx[c]]];
      const std::uint64_t key = top | (std::uint64_t{bottom} << 32);
      std::uint64_t& drawn = cells_[static_cast<std::size_t>(r) * place_.cols + c];
      if (drawn == key) continue;
      drawn = key;
      MoveTo(place_.row + r, place_.col + c, out);
      // One colour over the whole cell is a blank on that background.
      const bool solid = top == bottom;
      // A blank does not show the foreground, so it is neither sent nor recorded as changed.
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
  // Handed to the next frame, which continues with the colours the terminal still has set.
  pen_ = fg | (std::uint64_t{bg} << 32);
}

void Screen::DrawKitty(const vga::State& s, std::string& out) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(vga::kWidth) * vga::kHeight * 3);
  std::uint8_t pal[256][3];
  for (int i = 0; i < 256; ++i) {
    pal[i][0] = vga::Expand6(s.dac[i].r);
    pal[i][1] = vga::Expand6(s.dac[i].g);
    pal[i][2] = vga::Expand6(s.dac[i].b);
  }
  // The picture is sent as RGB triples at its own size; the terminal does the scaling.
  for (std::size_t i = 0; i < s.pixels.size(); ++i) std::memcpy(&rgb[i * 3], pal[s.pixels[i]], 3);
  // zlen goes in as the buffer's capacity and comes back as the compressed length, so the encoding
  // below must use zlen and not z.size().
  uLongf zlen = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<std::uint8_t> z(zlen);
  if (compress2(z.data(), &zlen, rgb.data(), static_cast<uLong>(rgb.size()), Z_BEST_SPEED) !=
      Z_OK) {
    return;
  }
  std::string b64;
  b64.reserve(zlen * 4 / 3 + 4);
  AppendBase64(b64, z.data(), zlen);
  MoveTo(place_.row, place_.col, out);
  // The same image and placement ids each time: a new picture replaces the old one in place.
  constexpr std::size_t kChunk = 4096;
  // The protocol allows at most 4096 base64 characters per escape, and m=1 announces another.
  // 10000 characters go out as 4096, 4096 and 1808, with m = 1, 1, 0; only the first carries the
  // image's description.
  for (std::size_t pos = 0; pos < b64.size() || pos == 0; pos += kChunk) {
    const bool last = pos + kChunk >= b64.size();
    out += "\x1b_G";
    if (pos == 0) {
      // The s and v values must equal the pixel size of the buffer built above. C=1 leaves the
      // cursor where it was, so the tracked position stays right.
      out += "a=T,f=24,s=320,v=200,o=z,i=1,p=1,q=2,C=1,c=";
      AppendInt(out, place_.cols);
      out += ",r=";
      AppendInt(out, place_.rows);
      out += ',';
    }
    out += last ? "m=0;" : "m=1;";
    out.append(b64, pos, kChunk);
    out += "\x1b\\";
    if (b64.empty()) break;
  }
  // Makes Reset and Leave delete the image.
  image_shown_ = true;
}

void Screen::DrawSixel(const vga::State& s, std::string& out) {
  const int w = place_.width_px, h = place_.height_px;
  std::vector<int> sx(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) sx[x] = (2 * x + 1) * vga::kWidth / (2 * w);
  std::bitset<256> used;
  // Only colours that occur in the picture are defined, which keeps the header short.
  for (std::uint8_t p : s.pixels) used.set(p);

  MoveTo(place_.row, place_.col, out);
  // The quoted part gives square pixels, then the width and height in pixels.
  out += "\x1bP9;1q\"1;1;";
  AppendInt(out, w);
  out += ';';
  AppendInt(out, h);
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    out += '#';
    AppendInt(out, i);
    out += ";2;";
    // Sixel colours are percentages, so 0-63 is scaled to 0-100 with rounding: 32 gives 3231 / 63
    // = 51, and 63 gives 100.
    AppendInt(out, (s.dac[i].r * 100 + 31) / 63);
    out += ';';
    AppendInt(out, (s.dac[i].g * 100 + 31) / 63);
    out += ';';
    AppendInt(out, (s.dac[i].b * 100 + 31) / 63);
  }
  // Per band, each colour's columns in order with the rows it covers there: a colour absent
  // from most of a band costs nothing for the columns it is absent from.
  struct Run {
    int x;
    std::uint8_t bits;
  };
  // Kept across bands to reuse the memory; each list must be empty again when a band begins, as an
  // empty one marks a colour not yet seen.
  std::vector<std::vector<Run>> runs(256);
  std::vector<const std::uint8_t*> src(6);
  std::vector<int> present;
  for (int y0 = 0; y0 < h; y0 += 6) {
    // A sixel band is six rows high; the last may have fewer. A height of 367 ends with a band of
    // one row.
    const int n = std::min(6, h - y0);
    for (int k = 0; k < n; ++k) {
      const int y = (2 * (y0 + k) + 1) * vga::kHeight / (2 * h);
      src[k] = s.pixels.data() + y * vga::kWidth;
    }
    present.clear();
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < n; ++k) {
        const std::uint8_t c = src[k][sx[x]];
        std::vector<Run>& r = runs[c];
        if (r.empty()) present.push_back(c);
        // Columns are visited in order, so if this colour already has column x, it is the last
        // entry. Rows 0 and 2 give bits 1 | 4 = 5, sent as character 63 + 5, a D.
        if (!r.empty() && r.back().x == x) {
          r.back().bits |= static_cast<std::uint8_t>(1 << k);
        } else {
          r.push_back(Run{x, static_cast<std::uint8_t>(1 << k)});
        }
      }
    }
    std::sort(present.begin(), present.end());
    bool first = true;
    for (int c : present) {
      // Returns to the left edge of the same band, so the next colour is laid over the columns
      // already sent.
      if (!first) out += '$';
      first = false;
      out += '#';
      AppendInt(out, c);
      auto emit = [&](char ch, int count) {
        // A repeat takes at least three characters, so runs of up to three are written out.
        if (count > 3) {
          out += '!';
          AppendInt(out, count);
          out += ch;
        } else {
          out.append(static_cast<std::size_t>(count), ch);
        }
      };
      std::vector<Run>& r = runs[c];
      int x = 0;
      for (std::size_t i = 0; i < r.size();) {
        if (r[i].x > x) emit('?', r[i].x - x);  // columns without this colour
        // Extends the run while the columns are adjacent and have the same rows set, so that it
        // goes out as one repeat.
        std::size_t j = i + 1;
        while (j < r.size() && r[j].x == r[j - 1].x + 1 && r[j].bits == r[i].bits) ++j;
        emit(static_cast<char>(63 + r[i].bits), static_cast<int>(j - i));
        x = r[j - 1].x + 1;
        i = j;
      }
      // Empties the list for the next band but keeps its capacity.
      r.clear();
    }
    out += '-';
  }
  out += "\x1b\\";
  cur_row_ = cur_col_ = -1;  // where sixel leaves the cursor varies between terminals
}

// ---- KeyReader ------------------------------------------------------------------------------

namespace {

// Never a real length, so it cannot be confused with one.
constexpr std::size_t kNotYet = std::string_view::npos;

// The length of a terminal's answer at the front of `in`, 0 when it is not one, kNotYet when it
// may be one still arriving.
std::size_t AnswerLength(std::string_view in, bool more) {
  if (in.size() < 2 || in[0] != kEsc) return 0;
  // The bound keeps an APC that is never closed from holding up the keys for good: at this size
  // all that is buffered is dropped.
  constexpr std::size_t kMaxAnswer = 8192;
  if (in[1] == '_') {  // APC, to ST
    const std::size_t end = in.find("\x1b\\", 2);
    if (end != std::string_view::npos) return end + 2;
    // With more false, after the timeout, an unfinished answer is dropped whole instead of being
    // typed as keys.
    return more && in.size() < kMaxAnswer ? kNotYet : in.size();
  }
  if (in[1] != '[') return 0;
  if (in.size() < 3) return 0;  // the key decoder waits for more
  // These leaders mark a terminal's report, such as its attributes; any other CSI goes to the key
  // decoder.
  if (in[2] != '?' && in[2] != '>') return 0;
  for (std::size_t i = 3; i < in.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(in[i]);
    if (b >= 0x40 && b <= 0x7E) return i + 1;
    // The offending byte is not counted, so it is read afresh. In ESC [ ? 1 followed by Enter,
    // four bytes go and Enter still arrives as a key.
    if (b < 0x20 || b > 0x3F) return i;  // broken off: drop what came
  }
  return more && in.size() < 64 ? kNotYet : in.size();
}

}  // namespace

// Takes answers and keys off the front of the buffer until it is empty or its start is unfinished.
// With more true an unfinished start stays for the next Feed; with more false no further bytes are
// expected.
std::string KeyReader::Decode(bool more) {
  std::string keys;
  std::size_t pos = 0;
  while (pos < buf_.size()) {
    const std::string_view in = std::string_view(buf_).substr(pos);
    const std::size_t answer = AnswerLength(in, more);
    if (answer == kNotYet) break;
    if (answer > 0) {
      pos += answer;
      continue;
    }
    const std::size_t used = machine::DecodeTerminalKey(in, more, keys);
    if (used == 0) break;
    pos += used;
  }
  buf_.erase(0, pos);
  return keys;
}

std::string KeyReader::Feed(std::string_view bytes, Clock::time_point now) {
  // An empty feed leaves the time alone, so it cannot postpone the timeout of a waiting Esc.
  if (!bytes.empty()) since_ = now;
  buf_.append(bytes);
  return Decode(true);
}

std::string KeyReader::Poll(Clock::time_point now) {
  // Until the timeout has passed since the last bytes, a lone Esc may still be the start of a
  // sequence; after that it is decoded as it stands.
  if (buf_.empty() || now < since_ + esc_timeout_) return {};
  return Decode(false);
}

// The time from which Poll will act, for a caller to wait until; none when nothing is buffered.
std::optional<Clock::time_point> KeyReader::deadline() const {
  if (buf_.empty()) return std::nullopt;
  return since_ + esc_timeout_;
}

}  // namespace vgaterm::term
