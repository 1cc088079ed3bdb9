// Text that comes from outside the program (a file's name, a settings line, a word of the
// command line) as the programs show it in their messages: its characters, never controls. A
// control character is shown in caret notation: ESC as ^[, BEL as ^G, NUL as ^@, DEL as ^?. On
// the console every other byte is a CP437 glyph. A UTF-8 terminal (standard error outside
// vgaterm) also takes C1 controls, so there U+0080 to U+009F, and a byte 0x80-0x9F that is not
// part of a UTF-8 character, are shown as M- and the caret form of their low seven bits (CSI as
// M-^[).
#pragma once

#include <string>
#include <string_view>

enum class ShownOn { kConsole, kTerminal };

inline std::string Shown(std::string_view text, ShownOn on) {
  std::string out;
  auto caret = [&out](unsigned c) {
    out += '^';
    out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
  };
  auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned b = byte(i);
    if (b < 0x20 || b == 0x7F) {
      caret(b);
      continue;
    }
    if (on == ShownOn::kTerminal && b >= 0x80) {
      const std::size_t n = b >= 0xF5 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      bool whole = n > 0 && i + n <= text.size();
      for (std::size_t k = 1; whole && k < n; ++k) whole = (byte(i + k) & 0xC0) == 0x80;
      if (whole && n == 2 && b == 0xC2 && byte(i + 1) < 0xA0) {
        out += "M-";
        caret(byte(i + 1) - 0x80);
        ++i;
        continue;
      }
      if (whole) {
        out.append(text.substr(i, n));
        i += n - 1;
        continue;
      }
      if (b < 0xA0) {
        out += "M-";
        caret(b - 0x80);
        continue;
      }
    }
    out += static_cast<char>(b);
  }
  return out;
}
