// The platform's byte filters: CP437 text to a UTF-8 terminal, the DOS key stream inside
// vgaterm, command tails.
#include <gtest/gtest.h>

#include <string>

#include "platform/internal.h"

namespace {

using namespace platform_internal;

TEST(TerminalText, Cp437ToUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"\xB0\xB1\xB2\xDB", "\u2591\u2592\u2593\u2588"},
      {"\x01\x1A\x7F", "\u263A\u2192\u2302"},
      {"\x07\x08\x09", "\x07\x08\x09"},
      {"\x1b[1;31m\xC9\xCD\xBB\x1b[0m", "\x1b[1;31m\u2554\u2550\u2557\x1b[0m"},
      {"\x1b[=3h", "\x1b[=3h"},
      {"\x1b[2Jtop", "\x1b[2J\x1b[Htop"},  // the DOS console homes the cursor on a clear
      {"\xE1\x9B\xFF", "\u00DF\u00A2\u00A0"},
  };
  for (const Case& c : cases) {
    TerminalTextFilter f;
    std::string out;
    FilterForTerminal(f, c.in, out);
    EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
  }
  // A sequence split across writes still passes whole.
  TerminalTextFilter f;
  std::string out;
  FilterForTerminal(f, "\x1b[3", out);
  FilterForTerminal(f, "2m\xDB", out);
  EXPECT_EQ(out, "\x1b[32m\u2588");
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
