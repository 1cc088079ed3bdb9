// Outside vgaterm: CP437 text to a UTF-8 terminal, the terminal's key sequences to DOS keys.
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

TEST(TerminalKeys, SequencesBecomeDosKeys) {
  struct Case {
    std::string in, keys;
  } cases[] = {
      {"a", "a"},
      {"\r", "\r"},
      {"\x7f", "\b"},
      {"\x1b[A", Key(72)},     {"\x1b[B", Key(80)},     {"\x1b[D", Key(75)},
      {"\x1b[C", Key(77)},     {"\x1bOA", Key(72)},     {"\x1b[H", Key(71)},
      {"\x1b[F", Key(79)},     {"\x1b[1~", Key(71)},    {"\x1b[4~", Key(79)},
      {"\x1b[5~", Key(73)},    {"\x1b[6~", Key(81)},    {"\x1b[2~", Key(82)},
      {"\x1b[3~", Key(83)},    {"\x1bOP", Key(59)},     {"\x1bOS", Key(62)},
      {"\x1b[15~", Key(63)},   {"\x1b[21~", Key(68)},   {"\x1b[23~", Key(133)},
      {"\x1b[24~", Key(134)},  {"\x1b[[A", Key(59)},    {"\x1b[[E", Key(63)},
      {"\x1b[1;5A", Key(141)}, {"\x1b[1;3B", Key(160)}, {"\x1b[1;2P", Key(84)},
      {"\x1b[5;5~", Key(132)}, {"\x1b[24;5~", Key(138)}, {"\x1b[1;5D", Key(115)},
      {"\x1bx", Key(45)},      {"\x1bQ", Key(16)},      {"\x1b" "1", Key(120)},
      {"\x1b" "0", Key(129)},   {"\x1b[Z", Key(15)},     {"\x1b\r", Key(28)},
      {"\x1b\x7f", Key(14)},    {std::string(1, '\0'), Key(3)},
      {"\x1b", "\x1b"},  // alone: decided when nothing more comes
      {"\x1b\x1b[A", "\x1b" + Key(72)},
      {"\x1b[99~", ""},  // unknown: dropped
      {"\xc3\xa9", "\x82"},
      {"\xe2\x96\x88", "\xDB"},
      {"\xe2\x82\xac", ""},  // the euro sign: not in CP437
      {"\x1b[A\x1b[B", Key(72) + Key(80)},
  };
  for (const Case& c : cases) {
    std::string keys;
    std::string_view in = c.in;
    while (!in.empty()) {
      std::size_t used = DecodeTerminalKey(in, false, keys);
      ASSERT_GT(used, 0u) << testing::PrintToString(c.in);
      in.remove_prefix(used);
    }
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.in);
  }
}

TEST(TerminalKeys, UnfinishedSequencesWaitForMore) {
  for (std::string part : {"\x1b", "\x1b[", "\x1b[1;", "\x1b[2", "\xe2\x96", "\x1b[["}) {
    std::string keys;
    EXPECT_EQ(DecodeTerminalKey(part, true, keys), 0u) << testing::PrintToString(part);
    EXPECT_EQ(keys, "");
  }
}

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

namespace {

// Whatever a terminal sends, the decoder moves on: every call with nothing more to come uses at
// least one byte and no more than it was given, and what it gives is whole DOS keys.
TEST(TerminalKeys, RandomBytesAlwaysMoveOn) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<char>(seed >> 24);
  };
  const std::string alphabet = "\x1b[O;0123456789~ABCDHFPQRSZ\x7f\xc3\xa9\xe2\x96";
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    int len = 1 + (round % 12);
    for (int i = 0; i < len; ++i) {
      char c = next();
      in += (round % 2) ? c : alphabet[static_cast<unsigned char>(c) % alphabet.size()];
    }
    std::string_view rest = in;
    while (!rest.empty()) {
      std::string keys;
      std::size_t used = platform_internal::DecodeTerminalKey(rest, false, keys);
      ASSERT_GE(used, 1u) << testing::PrintToString(in);
      ASSERT_LE(used, rest.size()) << testing::PrintToString(in);
      if (!keys.empty() && keys[0] == '\0') {
        ASSERT_EQ(keys.size(), 2u) << testing::PrintToString(in);
      }
      rest.remove_prefix(used);
    }
  }
}

}  // namespace
