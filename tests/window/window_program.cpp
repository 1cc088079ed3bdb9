// Screens for vgaterm's window, each up until Esc:
//   prog_window text     glyph strokes at every offset in their cells, half blocks, full blocks
//   prog_window picture  8x8 blocks of colours inside a one-pixel white frame
//   prog_window flip     the whole screen blue or red, the other one after each key
// The cursor stays in the bottom row, away from what the tests measure.
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace {

void Write(const std::string& s) { Check(ConsoleWrite(s)); }

void Text() {
  std::string s = "\x1b[0;1;37;40m\x1b[2J";
  // Rows of characters whose strokes stand at different columns of their cells, and rows of
  // half and full blocks: runs of lit and dark pixels of many lengths across and down.
  const std::string_view lines[] = {
      "HHHH llll IIII |||| mmmm nnnn uuuu ####",
      "\xDD\xDE\xDD\xDE \xDD\xDD\xDE\xDE \xDB \xDB\xDB \xDD \xDE\xDE\xDD \xB3\xBA\xB3\xBA",
      "\xDF\xDC\xDF\xDC\xDF\xDC\xDF\xDC\xDB\xDB\xDF\xDF\xDC\xDC",
  };
  for (int row = 0; row < 22; ++row) {
    s += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(1 + row % 5) + "H";
    const std::string_view line = lines[row % 3];
    for (int i = 0; i < 2; ++i) s += std::string(line) + "  ";
  }
  s += "\x1b[25;80H";
  Write(s);
}

void Picture() {
  SetVideoMode(19);
  // Entry 15 is white in the default palette; the blocks take 16 to 255 in turn.
  std::uint8_t* vm = VideoMemory();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool frame = x == 0 || y == 0 || x == kScreenWidth - 1 || y == kScreenHeight - 1;
      vm[y * kScreenWidth + x] = frame ? 15 : static_cast<std::uint8_t>(16 + (x / 8 + y / 8 * 40) % 240);
    }
  }
}

void Flip(bool red) { Write(red ? "\x1b[0;41m\x1b[2J" : "\x1b[0;44m\x1b[2J"); }

}  // namespace

int main(int argc, char** argv) {
  PlatformStart("window");
  const std::string what = argc > 1 ? argv[1] : "";
  bool red = false;
  if (what == "text") {
    Text();
  } else if (what == "picture") {
    Picture();
  } else if (what == "flip") {
    Flip(red);
  } else {
    Write("usage: prog_window text|picture|flip\r\n");
    PlatformExit(2);
  }
  for (;;) {
    const int key = ReadKeyCode();
    if (key == 27) break;
    if (key == 0) {
      ReadKeyCode();
      continue;
    }
    if (what == "flip") Flip(red = !red);
  }
  PlatformExit(0);
}
