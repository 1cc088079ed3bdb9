// A terminal's key sequences as the DOS key stream: xterm, VT220 and Linux console forms,
// Alt as an ESC prefix, UTF-8 characters as CP437.
#include <gtest/gtest.h>

#include <string>

#include "machine/termkeys.h"

namespace {

using machine::DecodeTerminalKey;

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
      // Alt as an ESC prefix with the other keys the BIOS reports it for.
      {"\x1b\t", Key(165)},     {"\x1b-", Key(130)},     {"\x1b=", Key(131)},
      {"\x1b;", Key(39)},       {"\x1b/", Key(53)},      {"\x1b!", Key(120)},
      {"\x1b ", " "},
      {"\xc0\xa9", ""},  // an overlong form of ')' is no character
      {"\xe2\x96x", "x"},  // a broken sequence is dropped, what follows stays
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
      std::size_t used = DecodeTerminalKey(rest, false, keys);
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
