// vga-testcard: a display check run inside vgaterm. Page 1 is the CP437 chart in the 16 text
// colours; page 2 the adapter's default 256-colour palette in mode 19; page 3 four 64-step
// ramps loaded through the DAC ports. Any key goes to the next page, ESC ends.
#include <string>

#include "platform/platform.h"

namespace {

void Write(const std::string& s) { Check(ConsoleWrite(s)); }

std::string At(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// SGR for a text attribute: foreground 0-15, background 0-7.
std::string Attr(int fg, int bg) {
  std::string s = "\x1b[0;";
  if (fg & 8) s += "1;";
  return s + std::to_string(30 + VgaToAnsi(fg)) + ";" +
         std::to_string(40 + VgaToAnsi(bg)) + "m";
}

// The console takes these as controls, so the chart cannot show their glyphs.
bool IsControl(int ch) { return ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 13 || ch == 27; }

void ShowChart() {
  SetVideoMode(3);
  std::string s = Attr(7, 0) + "\x1b[2J" + At(1, 1) + Attr(15, 1) +
                  "  CP437 in the 16 text colours" + std::string(50, ' ') + Attr(7, 0);
  static const char kHex[] = "0123456789ABCDEF";
  s += At(3, 6);
  for (int lo = 0; lo < 16; ++lo) s += std::string(1, kHex[lo]) + "  ";
  for (int hi = 0; hi < 16; ++hi) {
    s += At(4 + hi, 2) + Attr(7, 0) + kHex[hi] + "x  ";
    for (int lo = 0; lo < 16; ++lo) {
      const int ch = hi * 16 + lo;
      // Each column in one colour; black is drawn on grey so it shows.
      s += lo == 0 ? Attr(0, 7) : Attr(lo, 0);
      s += IsControl(ch) ? ' ' : static_cast<char>(ch);
      s += Attr(7, 0) + "  ";
    }
  }
  // The 16 colours as swatches, and the 8 backgrounds.
  for (int c = 0; c < 16; ++c) {
    s += At(4 + c, 58) + Attr(c, c == 0 ? 7 : 0) + "\xDB\xDB\xDB\xDB ";
    s += kTextColourNames[c];
  }
  s += At(21, 2) + Attr(7, 0) + "backgrounds ";
  for (int bg = 0; bg < 8; ++bg) s += Attr(15, bg) + " " + std::to_string(bg) + " ";
  s += Attr(7, 0) + "  " + Attr(14, 4) + "\x1b[5m blinking " + Attr(7, 0);
  s += At(23, 2) + "Any key: the 256-colour palette.  ESC: end.";
  Write(s);
}

void ShowDefaultPalette() {
  SetVideoMode(19);
  std::uint8_t* vm = VideoMemory();
  // 16 x 16 blocks of 20 x 12 pixels, colour n at row n / 16, column n % 16.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int row = y / 12, col = x / 20;
      vm[y * kScreenWidth + x] = row < 16 ? static_cast<std::uint8_t>(row * 16 + col) : 15;
    }
  }
}

void ShowRamps() {
  SetVideoMode(19);
  // Entries 0-63 grey, 64-127 red, 128-191 green, 192-255 blue, each from 0 to 63.
  OutPort(kDacWriteIndex, 0);
  for (int i = 0; i < 256; ++i) {
    const int band = i / 64, v = i % 64;
    OutPort(kDacData, band == 0 || band == 1 ? v : 0);
    OutPort(kDacData, band == 0 || band == 2 ? v : 0);
    OutPort(kDacData, band == 0 || band == 3 ? v : 0);
  }
  std::uint8_t* vm = VideoMemory();
  for (int y = 0; y < kScreenHeight; ++y) {
    const int band = y / 50;
    for (int x = 0; x < kScreenWidth; ++x) {
      vm[y * kScreenWidth + x] = static_cast<std::uint8_t>(band * 64 + x / 5);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  EnsureVgaterm(argc, argv);
  PlatformStart("vga-testcard");
  for (int page = 0;; page = (page + 1) % 3) {
    if (page == 0) ShowChart();
    if (page == 1) ShowDefaultPalette();
    if (page == 2) ShowRamps();
    const std::uint8_t key = ReadKeyCode();
    if (key == 0) ReadKeyCode();  // the scan code of a key without a character
    if (key == 27) break;
  }
  SetVideoMode(3);
  PlatformExit(0);
}
