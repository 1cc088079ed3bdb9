// The platform's byte filters: CP437 text to a UTF-8 terminal, the DOS key stream inside
// vgaterm, command tails.
#include <gtest/gtest.h>

#include <string>

#include "machine/cp437.h"
#include "platform/filters.h"
#include "tests/support/escapes.h"

namespace {

using namespace platform_internal;

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

std::string Filtered(std::string_view in) {
  TerminalTextFilter f;
  std::string out;
  FilterForTerminal(f, in, out);
  return out;
}

TEST(TerminalText, Cp437ToUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"\xB0\xB1\xB2\xDB", "\u2591\u2592\u2593\u2588"},
      {"\x01\x1A\x7F", "\u263A\u2192\u2302"},
      {"\x07\x08\x09", "\x07\x08\x09"},
      {"\x1b[1;31m\xC9\xCD\xBB\x1b[0m", "\x1b[1;31m\u2554\u2550\u2557\x1b[0m"},
      {"\xE1\x9B\xFF", "\u00DF\u00A2\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(c.in), c.out) << testing::PrintToString(c.in);
}

// No byte on its own comes out as a control a terminal acts on: C0 but BEL, BS, TAB, LF and CR,
// DEL, or a C1 control (U+0080 to U+009F, which terminals take in UTF-8 too).
TEST(TerminalText, NoByteBecomesAControl) {
  for (int b = 0; b < 256; ++b) {
    if (b == 27) continue;
    const std::string out = Filtered(std::string(1, static_cast<char>(b)));
    const cp437::Utf8Char c = cp437::DecodeUtf8(out);
    ASSERT_EQ(c.len, out.size()) << "byte " << b;
    const auto cp = static_cast<int>(c.cp);
    EXPECT_TRUE((cp >= 0x20 && cp < 0x7F) || cp >= 0xA0 ||
                (b == cp && (b == 7 || b == 8 || b == 9 || b == 10 || b == 13)))
        << "byte " << b << " is U+" << std::hex << cp;
  }
}

// Whether the last sequence in `out` is complete: a write never leaves a terminal inside one.
bool EndsWhole(const std::string& out) {
  const std::size_t esc = out.rfind('\x1b');
  if (esc == std::string::npos) return true;
  if (esc + 1 == out.size()) return false;
  if (out[esc + 1] != '[') return true;
  return out.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
                           esc + 2) != std::string::npos;
}

// Each case with text before and after it, fed whole, cut in two at every byte, and a byte at a
// time: the terminal gets the same, and never part of a sequence from one write.
void ExpectFiltered(const char* name, const std::string& bytes, const std::string& shown) {
  SCOPED_TRACE(name);
  const std::string in = "a" + bytes + "b", want = "a" + shown + "b";
  EXPECT_EQ(Filtered(in), want) << testing::PrintToString(bytes);
  for (std::size_t cut = 1; cut < in.size(); ++cut) {
    TerminalTextFilter f;
    std::string first, second;
    FilterForTerminal(f, std::string_view(in).substr(0, cut), first);
    FilterForTerminal(f, std::string_view(in).substr(cut), second);
    ASSERT_EQ(first + second, want) << "cut at " << cut;
    ASSERT_TRUE(EndsWhole(first)) << "cut at " << cut << ": " << testing::PrintToString(first);
  }
  TerminalTextFilter f;
  std::string out;
  for (char c : in) FilterForTerminal(f, std::string_view(&c, 1), out);
  EXPECT_EQ(out, want) << "a byte at a time";
}

// Strings (OSC, DCS, APC, PM, SOS) go nowhere, whole, however they end; so do the sequences the
// console does not obey; malformed ones show as the console shows them.
TEST(TerminalText, HostileEscapesNeverReachTheTerminal) {
  for (const support::EscapeCase& c : support::HostileEscapes()) {
    ExpectFiltered(c.name, c.bytes, c.shown);
  }
}

// What the console obeys passes, written as a terminal takes it the same way: only the
// parameters the console uses, only the SGR codes it knows.
TEST(TerminalText, ConsoleSequencesPassAsTheConsoleTakesThem) {
  const support::EscapeCase cases[] = {
      {"SGR", "\x1b[0;1;5;7;8;37;47m", "\x1b[0;1;5;7;8;37;47m"},
      {"SGR, a missing code is 0", "\x1b[;1m" "\x1b[m", "\x1b[0;1m" "\x1b[0m"},
      {"SGR, leading zeros", "\x1b[01;031m", "\x1b[1;31m"},
      {"SGR, codes the console does not know dropped", "\x1b[4;38;5;196m", "\x1b[5m"},
      {"SGR of unknown codes only: nothing", "\x1b[4;22;39m", ""},
      {"SGR, parameters past the 16th ignored", "\x1b[" + Repeat("1;", 16) + "31m",
       "\x1b[" + Repeat("1;", 15) + "1m"},
      {"CUP and HVP", "\x1b[10;20H" "\x1b[H" "\x1b[;5f", "\x1b[10;20H" "\x1b[H" "\x1b[;5f"},
      {"CUP with extra parameters", "\x1b[1;2;3H", "\x1b[1;2H"},
      {"cursor moves, capped at 9999", "\x1b[3A\x1b[B\x1b[99999C\x1b[0D",
       "\x1b[3A\x1b[B\x1b[9999C\x1b[0D"},
      {"save and restore, without parameters", "\x1b[s\x1b[1;2u", "\x1b[s\x1b[u"},
      {"ED clears all and homes, whatever its value", "\x1b[J\x1b[2J",
       "\x1b[2J\x1b[H\x1b[2J\x1b[H"},
      {"EL to the end of the line, whatever its value", "\x1b[1K", "\x1b[K"},
      {"DSR", "\x1b[6n", "\x1b[6n"},
      {"wrap", "\x1b[?7l\x1b[=7h", "\x1b[?7l\x1b[?7h"},
      {"mode sets", "\x1b[=3h\x1b[=19h", "\x1b[=3h\x1b[=19h"},
      {"a mode set the console does not know", "\x1b[=4h\x1b[?3h", ""},
      {"64 bytes long", "\x1b[" + std::string(61, '0') + "m", "\x1b[0m"},
      {"ESC ESC [", "\x1b\x1b[1m", "\x1b[1m"},
      {"two-byte escapes", "\x1b" "7\x1b" "8\x1b=\x1b" "c", "\x1b" "7\x1b" "8\x1b=\x1b" "c"},
  };
  for (const support::EscapeCase& c : cases) ExpectFiltered(c.name, c.bytes, c.shown);
}

// A CSI that never ends holds nothing but its first parameters, and goes nowhere when it ends.
TEST(TerminalText, EndlessCsiGoesNowhere) {
  TerminalTextFilter f;
  std::string out;
  FilterForTerminal(f, "\x1b[", out);
  const std::string params(1 << 16, ';');
  for (int i = 0; i < 160; ++i) FilterForTerminal(f, params + "12345", out);
  FilterForTerminal(f, "mtext", out);
  EXPECT_EQ(out, "text");
}

std::string Key(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(DosKeys, ZeroTakesTheScanCode) {
  std::string keys;
  EXPECT_EQ(DecodeDosKey(std::string("\0", 1), true, keys), 0u);
  EXPECT_EQ(DecodeDosKey(std::string("\0H", 2), true, keys), 2u);
  EXPECT_EQ(keys, Key(72));
  keys.clear();
  EXPECT_EQ(DecodeDosKey(std::string("\x1b[A", 3), true, keys), 1u) << "no translation inside";
  EXPECT_EQ(keys, "\x1b");
}

TEST(CommandTail, SplitAndCut) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitCommandTail("  /v  pic.gif\tx "), (V{"/v", "pic.gif", "x"}));
  EXPECT_EQ(SplitCommandTail(""), V{});
  std::string tail = std::string(120, 'a') + " bcdefghij";
  EXPECT_EQ(SplitCommandTail(tail), (V{std::string(120, 'a'), "bcdef"}));
}

}  // namespace
