// The art files as the viewer reads them and the console draws them.
#include "pack/art.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Art {
  const char* name;
  std::string (*make)();
  // Inclusive bounds on the number of CR LF pairs. With 24 of them, one row each, the cursor ends
  // on the 25th row, so the short art does not scroll a 25-row screen.
  int min_lines, max_lines;
};

const Art kArt[] = {
    {"thistle", pack::MakeThistleArt, 101, 1000},
    {"cobble", pack::MakeCobbleArt, 2, 24},
};

std::uint32_t Le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Starts at the highest byte because the field is little-endian: bytes 10 01 in hex give 0x0110,
  // or 272. The cast keeps bytes above 127 from being sign-extended into the upper bits.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

TEST(Art, TextLinesAndSauce) {
  for (const Art& a : kArt) {
    SCOPED_TRACE(a.name);
    std::string file = a.make();
    // The tail is one Ctrl-Z and a 128-byte SAUCE record. Requiring more than 129 bytes leaves
    // some art and keeps the subtraction below from wrapping around.
    ASSERT_GT(file.size(), 129u);
    std::size_t text_end = file.size() - 129;
    EXPECT_EQ(file[text_end], 26) << "Ctrl-Z before the record";
    EXPECT_EQ(file.find(char(26)), text_end) << "no Ctrl-Z inside the art";
    std::string sauce = file.substr(text_end + 1);
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    EXPECT_EQ(sauce.substr(42, 4), "VORN");  // author
    EXPECT_EQ(sauce.substr(62, 4), "VORN");  // group
    // The size field counts the art alone, without the Ctrl-Z or the record.
    EXPECT_EQ(Le(sauce, 90, 4), text_end) << "file size field";
    EXPECT_EQ(sauce[94], 1) << "character data";
    EXPECT_EQ(sauce[95], 1) << "ANSi";

    std::string text = file.substr(0, text_end);
    EXPECT_EQ(text.rfind("\x1b[0m\x1b[2J", 0), 0u) << "the first line clears the screen";
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    int lines = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "LF alone at " << i;
      }
      if (text[i] == '\r') {
        EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR alone at " << i;
        // The length is in bytes, escape sequences included, and leaves out the CR LF. It is a
        // different limit from the screen columns checked in the next test.
        EXPECT_LE(i - start, pack::kMaxArtLineBytes) << "line " << lines + 1;
        ++lines;
        start = i + 2;
      }
    }
    EXPECT_GE(lines, a.min_lines);
    EXPECT_LE(lines, a.max_lines);
  }
}

// Walks each line as the console would: glyphs, SGR and cursor-forward only; no line may reach
// column 80 (it would wrap and push the art down a row).
TEST(Art, StaysInsideTheScreenAndUsesTheTextColours) {
  for (const Art& a : kArt) {
    SCOPED_TRACE(a.name);
    std::string file = a.make();
    std::string text = file.substr(0, file.size() - 129);
    int column = 0, line = 1, widest = 0;
    bool blocks = false, colours = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned char c = text[i];
      if (c == '\r') {
        column = 0;
        ++line;
        ++i;  // its LF
        continue;
      }
      if (c == 27) {
        ASSERT_LT(i + 1, text.size());
        ASSERT_EQ(text[i + 1], '[') << "line " << line;
        std::size_t j = i + 2;
        std::string params;
        while (j < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';'))
          params += text[j++];
        ASSERT_LT(j, text.size());
        char final = text[j];
        if (final == 'C') {
          // A cursor-forward without a number moves one column.
          column += params.empty() ? 1 : std::stoi(params);
        } else if (final == 'm') {
          std::size_t p = 0;
          // The <= lets the last number through: "1;31" yields 1 at p = 0 and 31 at p = 2, then p
          // = 5 ends the loop. A bare ESC[m fails the test, since stoi throws on empty text.
          while (p <= params.size()) {
            std::size_t q = params.find(';', p);
            if (q == std::string::npos) q = params.size();
            int v = std::stoi(params.substr(p, q - p));
            EXPECT_TRUE(v == 0 || v == 1 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47))
                << "SGR " << v << " on line " << line;
            if (v >= 31 && v <= 37) colours = true;
            p = q + 1;
          }
        } else {
          EXPECT_TRUE(line == 1 && final == 'J') << "sequence " << final << " on line " << line;
        }
        // Leaves i on the final byte, and the loop's own increment then passes it.
        i = j;
        continue;
      }
      EXPECT_GE(c, 32) << "control byte on line " << line;
      if (c == 219 || c == 220 || c == 223) blocks = true;
      ++column;
      // Only glyphs update the maximum, so a cursor-forward counts once something is drawn after
      // it.
      widest = std::max(widest, column);
    }
    EXPECT_LE(widest, 79);
    EXPECT_TRUE(blocks) << "CP437 block characters";
    EXPECT_TRUE(colours) << "coloured";
  }
}

}  // namespace
