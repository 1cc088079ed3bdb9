// CP437 against Python's codec (bytes 128-255) and against Unicode's mapping of the VGA ROM's
// pictures of the control codes (1-31, 127), and the UTF-8 decoder's refusals.
#include <gtest/gtest.h>

#include <string>

#include "machine/cp437.h"
#include "tests/support/process.h"

namespace {

// Takes an int so a loop can count up to 256 without a byte counter wrapping; the cast narrows it
// for AppendUtf8, which adds to the string it is given, so each call starts from an empty one.
std::string Utf8Of(int byte) {
  std::string out;
  cp437::AppendUtf8(out, static_cast<std::uint8_t>(byte));
  return out;
}

TEST(Cp437, UpperHalfIsPythonsCodePage437) {
  // Python writes through sys.stdout.buffer so the bytes arrive as encoded, whatever its text
  // output encoding is.
  const support::Result python = support::Run(
      {.argv = {PYTHON3_EXE, "-c",
                "import sys; sys.stdout.buffer.write("
                "bytes(range(128, 256)).decode('cp437').encode('utf-8'))"}});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  const std::string& want = python.out;
  std::string got;
  for (int b = 128; b < 256; ++b) got += Utf8Of(b);
  EXPECT_EQ(got, want);
}

TEST(Cp437, ControlCodesShowTheirPictures) {
  // Indexed by the byte itself. Byte 0 has no picture and shows as a space, the same character as
  // byte 32.
  const char32_t pictures[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  for (int b = 0; b < 32; ++b) EXPECT_EQ(cp437::ToUnicode(b), pictures[b]) << b;
  EXPECT_EQ(cp437::ToUnicode(0x7F), 0x2302u);
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(cp437::ToUnicode(b), char32_t(b)) << b;
}

TEST(Cp437, EveryGlyphMapsBack) {
  // Starts at 1 because 0 cannot come back: it maps to U+0020, which FromUnicode gives as 32.
  for (int b = 1; b < 256; ++b) {
    const std::string utf8 = Utf8Of(b);
    const cp437::Utf8Char ch = cp437::DecodeUtf8(utf8);
    ASSERT_EQ(ch.len, utf8.size()) << b;
    EXPECT_EQ(cp437::FromUnicode(ch.cp), b) << b;
  }
  EXPECT_EQ(cp437::FromUnicode(0x20AC), -1) << "the euro sign is not in CP437";
}

TEST(Utf8, MalformedAndUnfinishedSequences) {
  struct Case {
    const char* what;
    std::string bytes;
    // Bytes taken by the first character, 0 when none decodes. The flag then separates a start
    // that more bytes could complete (E2 96, which 88 would end) from one that nothing can mend
    // (E2 followed by 'x').
    std::size_t len;
    bool unfinished;
  } cases[] = {
      {"ASCII", "a", 1, false},
      {"two bytes", "\xc3\xa9", 2, false},
      {"three bytes", "\xe2\x96\x88", 3, false},
      {"four bytes", "\xf0\x9f\x98\x80", 4, false},
      {"cut short", "\xe2\x96", 0, true},
      {"lead alone", "\xf0", 0, true},
      {"overlong slash", "\xc0\xaf", 0, false},
      {"overlong three bytes", "\xe0\x80\xaf", 0, false},
      {"surrogate", "\xed\xa0\x80", 0, false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 0, false},
      {"stray continuation", "\x80", 0, false},
      {"broken", "\xe2x", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437::DecodeUtf8(c.bytes).len, c.len) << c.what;
    EXPECT_EQ(cp437::Utf8Unfinished(c.bytes), c.unfinished) << c.what;
  }
}

}  // namespace
