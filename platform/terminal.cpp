// The platform's byte filters: console text for an ordinary UTF-8 terminal (CP437 glyphs out), the
// DOS key stream read from vgaterm, and a DOS command tail split into arguments.
#include <algorithm>

#include "machine/cp437.h"
#include "platform/internal.h"

namespace platform_internal {

namespace {

// Filter states: between sequences, after ESC, inside ESC [.
enum { kText = 0, kEsc = 1, kCsi = 2 };

bool PassesAsControl(std::uint8_t b) { return b == 7 || b == 8 || b == 9 || b == 10 || b == 13; }

}  // namespace

void FilterForTerminal(TerminalTextFilter& f, std::string_view in, std::string& out) {
  for (char ch : in) {
    auto b = static_cast<std::uint8_t>(ch);
    switch (f.state) {
      case kText:
        if (b == 27) {
          out += ch;
          f.state = kEsc;
        } else if (b < 0x80 && (b >= 0x20 || PassesAsControl(b)) && b != 0x7F) {
          out += ch;
        } else {
          cp437::AppendUtf8(out, b);
        }
        break;
      case kEsc:
        out += ch;
        f.state = (b == '[') ? kCsi : kText;
        break;
      case kCsi:
        out += ch;
        if (b >= 0x40 && b <= 0x7E) f.state = kText;
        // The DOS console homes the cursor when it clears the screen; a terminal does not.
        if (b == 'J') out += "\x1b[H";
        break;
    }
  }
}

std::size_t DecodeDosKey(std::string_view in, bool more, std::string& keys) {
  if (in.empty()) return 0;
  if (in[0] != '\0') {
    keys += in[0];
    return 1;
  }
  if (in.size() == 1) {
    if (more) return 0;
    keys += '\0';
    return 1;
  }
  keys.append(in.data(), 2);
  return 2;
}

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  return SplitWords(tail.substr(0, std::min<std::size_t>(tail.size(), 126)));
}

}  // namespace platform_internal
