#include "pack/art.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace pack {

namespace {

// Colours in ANSI order (SGR 30+n); 8..15 are the bright ones (SGR 1). Only 0..7 can be a
// background: the blink bit is the eighth.
// clang-format off
enum : int { kBlk, kRed, kGrn, kBrn, kBlu, kMag, kCyn, kGry,
             kDGry, kLRed, kLGrn, kYel, kLBlu, kLMag, kLCyn, kWht };
// clang-format on

constexpr unsigned char kUpperHalf = 223, kLowerHalf = 220, kFullBlock = 219;

struct Cell {
  unsigned char ch = ' ';
  int fg = kGry, bg = kBlk;
};

// Two picture pixels per cell, top and bottom, as half blocks.
Cell CellOf(int top, int bottom) {
  if (top == bottom) return top < 8 ? Cell{' ', kGry, top} : Cell{kFullBlock, top, kBlk};
  if (bottom < 8) return {kUpperHalf, top, bottom};
  if (top < 8) return {kLowerHalf, bottom, top};
  return {kUpperHalf, top, bottom & 7};  // both bright: the darker twin stands in below
}

// One line of cells as SGR text: every line sets its own colours from a reset, so a window
// that starts anywhere draws right, and ends reset so the line end scrolls in black.
std::string EncodeLine(const std::vector<Cell>& cells) {
  std::string out;
  int last = int(cells.size());
  while (last > 0 && cells[last - 1].ch == ' ' && cells[last - 1].bg == kBlk) --last;
  bool fresh = true;
  int fg = kGry, bg = kBlk;
  for (int x = 0; x < last;) {
    const Cell& c = cells[x];
    if (c.ch == ' ' && c.bg == kBlk) {  // skip blank stretches with a cursor move
      int n = 0;
      while (x + n < last && cells[x + n].ch == ' ' && cells[x + n].bg == kBlk) ++n;
      if (n >= 4) {
        out += "\x1b[" + std::to_string(n) + "C";
        x += n;
        continue;
      }
    }
    // A blank only shows its background; keep the foreground to save a colour change.
    int want_fg = c.ch == ' ' ? fg : c.fg;
    if (fresh || want_fg != fg || c.bg != bg) {
      bool bright_off = !fresh && fg >= 8 && want_fg < 8;
      std::string sgr;
      auto add = [&sgr](const std::string& p) { sgr += (sgr.empty() ? "" : ";") + p; };
      if (fresh || bright_off) {
        add("0");
        if (want_fg >= 8) add("1");
        add("3" + std::to_string(want_fg & 7));
        if (c.bg != kBlk) add("4" + std::to_string(c.bg));
      } else {
        if (want_fg >= 8 && fg < 8) add("1");
        if ((want_fg & 7) != (fg & 7)) add("3" + std::to_string(want_fg & 7));
        if (c.bg != bg) add("4" + std::to_string(c.bg));
      }
      out += "\x1b[" + sgr + "m";
      fg = want_fg;
      bg = c.bg;
      fresh = false;
    }
    out += char(c.ch);
    ++x;
  }
  if (!fresh) out += "\x1b[0m";
  return out;
}

using Picture = std::function<int(int x, int y)>;

// Renders rows of the picture below a title line that clears the screen.
std::string Render(std::string_view title, int pixel_rows, const Picture& pixel) {
  std::string art = "\x1b[0m\x1b[2J\x1b[1;35m " + std::string(title) + "\x1b[0m\r\n";
  for (int y = 0; y < pixel_rows; y += 2) {
    std::vector<Cell> cells(kArtColumns);
    for (int x = 0; x < kArtColumns; ++x) cells[x] = CellOf(pixel(x, y), pixel(x, y + 1));
    std::string line = EncodeLine(cells);
    if (line.size() > kMaxArtLineBytes) throw std::runtime_error("art line too long: " + line);
    art += line + "\r\n";
  }
  return art;
}

std::uint32_t Hash(int x, int y) {
  std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

void PutLe(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}

void PutField(std::string& s, std::string_view text, std::size_t width) {
  std::string f(text.substr(0, width));
  f.resize(width, ' ');
  s += f;
}

// Ctrl-Z, then the 128-byte SAUCE record that describes the art.
std::string WithSauce(std::string art, std::string_view title, int lines) {
  std::uint32_t size = std::uint32_t(art.size());
  art += char(26);
  std::string sauce = "SAUCE00";
  PutField(sauce, title, 35);
  PutField(sauce, "VORN", 20);  // author
  PutField(sauce, "VORN", 20);  // group
  sauce += "20260101";
  PutLe(sauce, size, 4);
  sauce += char(1);                  // data type: character
  sauce += char(1);                  // file type: ANSi
  PutLe(sauce, kArtColumns + 1, 2);  // columns
  PutLe(sauce, std::uint32_t(lines), 2);
  PutLe(sauce, 0, 2);
  PutLe(sauce, 0, 2);
  sauce += char(0);            // no comment block
  sauce += char(0x02 | 0x08);  // flags: 9-pixel font, legacy aspect
  std::string font = "IBM VGA";
  font.resize(22, '\0');
  sauce += font;
  return art + sauce;
}

// ---- thistle: a tall plant with five flower heads, to be scrolled through ----

struct Head {
  double x, y, r;
};
constexpr Head kHeads[] = {{40, 26, 10}, {18, 72, 8}, {60, 102, 9}, {22, 134, 7}, {57, 158, 7}};
// 103 lines of cells below the title; the viewer reads 100 lines, so the soil starts above that.
constexpr int kThistleRows = 206;
constexpr int kGround = 186;

double StemX(double y) { return 39 + 5 * std::sin(y / 28.0); }

int ThistlePixel(int x, int y) {
  if (y >= kGround) {  // soil with pebbles
    std::uint32_t h = Hash(x / 3, y / 2);
    if (y == kGround) return kGrn;
    return h % 9 == 0 ? kYel : (h % 5 == 0 ? kDGry : kBrn);
  }
  for (const Head& h : kHeads) {
    double dx = x - h.x, dy = y - h.y;
    // The bulb: a green ball, cross-hatched with spines.
    double bulb = (dx * dx) / (h.r * h.r * 0.55) + (dy * dy) / (h.r * h.r * 0.45);
    if (bulb < 1.0) {
      int ix = x + y, iy = x - y + 400;
      return (ix % 4 == 0 || iy % 4 == 0) ? kLGrn : kGrn;
    }
    // The flower above it: purple rays fanning upwards.
    double fy = y - (h.y - h.r * 0.55);
    if (fy < 0 && dx * dx + fy * fy < h.r * h.r * 1.3) {
      double a = std::atan2(fy, dx);
      double ray = std::fmod((a + std::numbers::pi) * 9.0 / std::numbers::pi, 1.0);
      if (ray < 0.55) return std::fabs(dx) < h.r * 0.35 ? kLMag : kMag;
      if (ray < 0.7) return kLRed;
    }
    // The stalk from the head down to the main stem.
    double sx = StemX(h.y + 30);
    if (y > h.y && y < h.y + 30) {
      double t = (y - h.y) / 30.0;
      double cx = h.x + (sx - h.x) * t * t;
      if (std::fabs(x - cx) < 1.0) return kGrn;
    }
  }
  // Spiny leaves in pairs along the stem.
  for (int ly = 48; ly < kGround; ly += 34) {
    double side = (ly / 34) % 2 ? 1.0 : -1.0;
    double cx = StemX(ly) + side * 9, dx = (x - cx) * side, dy = y - ly + dx * 0.35;
    double edge = 3.0 + std::fabs(std::fmod(dx, 4.0) - 2.0);  // the saw-tooth of the spines
    if (dx > -9 && dx < 9 && std::fabs(dy) < edge * (1.0 - std::fabs(dx) / 10.0))
      return std::fabs(dy) < 0.6 ? kLGrn : kGrn;
  }
  double stem = StemX(y);
  if (y > kHeads[0].y && x >= stem - 1 && x <= stem + 1) return x < stem ? kLGrn : kGrn;
  // A night sky: a few stars and a moon.
  double mx = x - 66, my = y - 10;
  if (mx * mx + my * my < 30) return mx * mx + my * my < 12 ? kWht : kYel;
  std::uint32_t s = Hash(x, y);
  if (s % 97 == 0) return s % 3 ? kDGry : kWht;
  return kBlk;
}

// ---- cobble: a patch of cobblestones in mortar ----

constexpr int kCobbleRows = 40;  // 20 lines of cells

int CobblePixel(int x, int y) {
  constexpr int kStoneW = 20, kStoneH = 8;
  int row = y / kStoneH;
  int shift = (row % 2) * (kStoneW / 2);
  int col = (x + shift) / kStoneW;
  int sx = (x + shift) % kStoneW, sy = y % kStoneH;
  if (sy == kStoneH - 1 || sx == kStoneW - 1) return kBlk;  // mortar
  static constexpr int kStoneColours[] = {kGry, kDGry, kBrn, kGry, kCyn};
  int base = kStoneColours[Hash(col, row) % 5];
  if (sy == 0 && base != kDGry) return kWht;  // light from above
  if (sy == kStoneH - 2) return base == kGry ? kDGry : kBlk;
  if (base == kBrn && (sx + sy) % 5 == 0) return kGrn;  // moss
  return base;
}

}  // namespace

std::string MakeThistleArt() {
  std::string art =
      Render("THISTLE  -  scroll with the cursor keys  -  by VORN", kThistleRows, ThistlePixel);
  return WithSauce(art, "Thistle", 1 + kThistleRows / 2);
}

std::string MakeCobbleArt() {
  std::string art = Render("COBBLE  -  by VORN", kCobbleRows, CobblePixel);
  return WithSauce(art, "Cobble", 1 + kCobbleRows / 2);
}

}  // namespace pack
