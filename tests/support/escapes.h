// Escape sequences a pack's file may hold that a terminal must never be given as they are, each
// with what an ordinary terminal gets of it once the platform's filter has read it
// (docs/protocol.md): the strings not a byte, malformed sequences what the console shows of
// them. For the filter's own test and for doscmd's `type` on a pty.
#pragma once

#include <string>
#include <vector>

namespace support {

struct EscapeCase {
  const char* name;
  std::string bytes;
  std::string shown;
};

inline const std::vector<EscapeCase>& HostileEscapes() {
  static const std::vector<EscapeCase> cases = {
      // Strings: a clipboard write of "rm -rf ~/*", titles, queries the terminal answers by
      // typing, pictures.
      {"OSC 52 clipboard write, BEL", "\x1b]52;c;cm0gLXJmIH4vKg==\x07", ""},
      {"OSC 52 clipboard write, ST", "\x1b]52;c;cm0gLXJmIH4vKg==\x1b\\", ""},
      {"OSC 0 title", "\x1b]0;owned\x07", ""},
      {"OSC 8 hyperlink", "\x1b]8;;file:///etc/passwd\x1b\\", ""},
      {"DCS DECRQSS, which the terminal answers", "\x1bP$qm\x1b\\", ""},
      {"DCS tmux passthrough of an OSC 52",
       "\x1bPtmux;\x1b\x1b]52;c;cm0gLXJmIH4vKg==\x07\x1b\\", ""},
      {"DCS sixel picture", "\x1bPq#0;2;0;0;0#0~~\x1b\\", ""},
      {"APC kitty graphics", "\x1b_Ga=T,f=100;iVBORw0KGgo=\x1b\\", ""},
      {"PM", "\x1b^secret\x1b\\", ""},
      {"SOS", "\x1bXstring\x1b\\", ""},
      {"ESC k title of screen and tmux", "\x1bkowned\x1b\\", ""},
      {"BEL does not end a DCS", "\x1bPq\x07still the DCS\x1b\\", ""},
      {"OSC cut by CAN", "\x1b]0;title\x18", ""},
      {"OSC cut by SUB", "\x1b]0;title\x1a", ""},
      {"OSC cut by a CSI, which starts there", "\x1b]0;title\x1b[1m", "\x1b[1m"},
      {"ESC in a CSI starts an OSC", "\x1b[1;3\x1b]2;owned\x07", ""},
      // ESC [ sequences the console does not obey: queries, modes, reports.
      {"DA1 query", "\x1b[c", ""},
      {"status query", "\x1b[5n", ""},
      {"DECXCPR query", "\x1b[?6n", ""},
      {"DECRQM, malformed at $", "\x1b[?2026$p", "p"},
      {"DA2 query, malformed at >", "\x1b[>c", "c"},
      {"title report", "\x1b[21t", ""},
      {"alternate screen", "\x1b[?1049h", ""},
      {"mouse reports", "\x1b[?1000;1006h", ""},
      {"wrap, and mouse reports after it", "\x1b[?7;1000h", "\x1b[?7h"},
      {"CSI longer than 64 bytes", "\x1b[" + std::string(62, '1') + "m", ""},
      {"CAN inside a CSI", "\x1b[1\x18m", "m"},
      // Other escapes: with intermediates, 7-bit C1 controls, character sets.
      {"G0 as line drawing", "\x1b(0", ""},
      {"DECALN screen fill", "\x1b#8", ""},
      {"8-bit controls on (S8C1T)", "\x1b G", ""},
      {"DECID, which the terminal answers", "\x1bZ", ""},
      {"ST alone", "\x1b\\", ""},
      {"locking shift LS2", "\x1bn", ""},
      // 8-bit C1 introducers are CP437 glyphs, as the console shows them.
      {"9Bh is a glyph, not CSI", "\x9b" "6n", "\u00a2" "6n"},
      {"9Dh is a glyph, not OSC", "\x9d" "0;x", "\u00a5" "0;x"},
  };
  return cases;
}

}  // namespace support
