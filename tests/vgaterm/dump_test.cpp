// What vgaterm copies of the text memory to its standard error, the user's terminal, when a
// program fails: the screen can hold any byte a pack's art or names put there, and each one
// goes out as its CP437 glyph, never as a control the terminal would obey.
#include <gtest/gtest.h>

#include <string>

#include "pc/adapter/vga.h"
#include "pc/runtime/report.h"

namespace {

TEST(FailureReport, EveryByteOfTheScreenGoesOutAsItsGlyph) {
  static vga::State s;
  vga::SetMode(s, vga::kTextMode);
  // ESC [ 2 J, CSI (0x9B), BEL, NUL, DEL, a line feed and a carriage return, then text.
  const char kHostile[] = "\x1b[2J\x9b" "31m\x07\x00\x7f\x0a\x0d" "end";
  const std::string hostile(kHostile, sizeof kHostile - 1);
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    s.At(2, static_cast<int>(i)).ch = static_cast<std::uint8_t>(hostile[i]);
  }
  // And every byte there is, in the rows below.
  for (int c = 0; c < 256; ++c) s.At(4 + c / 80, c % 80).ch = static_cast<std::uint8_t>(c);
  const std::string report = vgaterm::FailureReport(s, 3);

  ASSERT_EQ(report.rfind("vgaterm: the program ended with exit code 3\n", 0), 0u) << report;
  for (std::size_t i = 0; i < report.size(); ++i) {
    const auto b = static_cast<unsigned char>(report[i]);
    // No C0 control but the lines' own ends, no DEL, and no C1 control (U+0080 to U+009F,
    // 0xC2 0x80-0x9F in UTF-8), which some terminals obey as an 8-bit CSI.
    EXPECT_TRUE(b >= 0x20 || b == '\n') << "byte " << int(b) << " at " << i;
    EXPECT_NE(b, 0x7F) << "at " << i;
    if (b == 0xC2 && i + 1 < report.size()) {
      const auto next = static_cast<unsigned char>(report[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "a C1 control at " << i;
    }
  }
  // The hostile row is one line of glyphs: ESC is the left arrow, BEL the bullet.
  EXPECT_NE(report.find("\u2190[2J\u00a231m\u2022"), std::string::npos) << report;
  EXPECT_NE(report.find("end\n"), std::string::npos) << report;
}

// The name of a runtime error's file comes from the pack: in the report its controls show in
// caret notation and its other bytes as their glyphs; in the note it is cut to the one row.
TEST(FailureReport, TheFailedFilesNameShowsItsControlsVisibly) {
  static vga::State s;
  vga::SetMode(s, vga::kTextMode);
  const std::string name = std::string("menu\x1b[2J\x07\x00\x7f\x9b", 12) + "\\vorn2.vrn";
  const std::string report = vgaterm::FailureReport(s, 2, name);
  EXPECT_EQ(report,
            "vgaterm: the program ended with exit code 2\n"
            "vgaterm: the file the program failed on: menu^[[2J^G^@^?\u00a2\\vorn2.vrn\n");
  EXPECT_EQ(vgaterm::FailureReport(s, 2), "vgaterm: the program ended with exit code 2\n");

  EXPECT_EQ(vgaterm::FailureNote(2, "menufile\\vorn2.vrn"),
            " Exit code 2 on menufile\\vorn2.vrn. Press a key to close. ");
  EXPECT_EQ(vgaterm::FailureNote(3), " The program ended with exit code 3. Press a key to close. ");
  // The longest name the protocol carries, all controls: twice as long shown.
  const std::string note = vgaterm::FailureNote(255, std::string(254, '\x01') + "z");
  EXPECT_EQ(note.size(), static_cast<std::size_t>(vga::kCols));
  EXPECT_EQ(note.rfind(" Exit code 255 on ...^A^A", 0), 0u) << note;
  EXPECT_NE(note.find("^Az. Press a key to close. "), std::string::npos) << note;
}

}  // namespace
