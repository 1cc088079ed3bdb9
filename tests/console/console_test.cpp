// The console driver against byte sequences: cells, cursor and attribute after each input, the
// same whether the input arrives whole or one byte at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/adapter/console.h"

using namespace std::string_literals;

namespace {

// Two adapter states as the screen and the driver see them (everything but `version`).
testing::AssertionResult SameState(const vga::State& a, const vga::State& b) {
  // The first difference ends the comparison, so the cheap fields go before the big arrays and the
  // message names one cause. Cursor and cell positions in the messages count from 0, unlike those
  // in the case tables.
  if (a.mode != b.mode) return testing::AssertionFailure() << "mode " << a.mode << " vs " << b.mode;
  if (a.cols != b.cols) return testing::AssertionFailure() << "cols " << a.cols << " vs " << b.cols;
  if (a.row != b.row || a.col != b.col)
    return testing::AssertionFailure() << "cursor " << a.row << "," << a.col << " vs " << b.row
                                       << "," << b.col;
  if (a.attr != b.attr) return testing::AssertionFailure() << "attr " << +a.attr << " vs " << +b.attr;
  if (a.wrap != b.wrap) return testing::AssertionFailure() << "wrap differs";
  // Goes over the full text buffer even when `cols` is 40, so a stray write outside a narrow
  // screen counts as a difference too.
  for (int i = 0; i < vga::kCols * vga::kRows; ++i)
    if (!(a.text[i] == b.text[i]))
      return testing::AssertionFailure() << "cell " << i / vga::kCols << "," << i % vga::kCols;
  if (a.pixels != b.pixels) return testing::AssertionFailure() << "pixels differ";
  for (int i = 0; i < 256; ++i)
    if (!(a.dac[i] == b.dac[i])) return testing::AssertionFailure() << "DAC entry " << i;
  return testing::AssertionSuccess();
}

// A literal of its own ends the hex escape before the next character. Written as one literal,
// "\x1bc" would take the c as another hex digit. It joins only with neighbouring literals, not
// with a std::string.
#define ESC "\x1b"
// The console's key, and the start of a header that carries it.
#define KEY "0123456789abcdef"
// This prefix is 18 bytes: ESC, the underscore and 16 of key. The command letter must follow at
// once, and the limit of 48 bytes on a header counts these 18 as well.
#define APC ESC "_" KEY

struct CellAt {
  int row, col;  // 1-based, as the sequences address them
  char ch;
  // The low four bits are the foreground with its bright bit, the next three the background, the
  // top bit blink: 0x17 is light grey on blue.
  std::uint8_t attr;
};

// One input and what it must leave behind. Cells not listed are not checked against a value, only
// compared between the two ways of feeding the input.
struct Case {
  const char* name;
  std::string input;
  int row, col;  // cursor after, 1-based
  // The driver's current attribute after the input, which may differ from that of the cells
  // already drawn.
  std::uint8_t attr;
  std::vector<CellAt> cells;
};

// Returns a std::string, so the literals before and after it in a case are added with +. `n` must
// not be negative, as the cast would turn it into a huge length.
std::string Rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The count Write returns is dropped, so a short write would show only as a wrong screen or cursor
// afterwards.
void Feed(vga::Console& con, const std::string& in) {
  con.Write(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
}

// One Write per byte means that all progress inside a sequence, key or payload has to survive in
// the console from one call to the next.
void FeedBytewise(vga::Console& con, const std::string& in) {
  for (char c : in) {
    const auto b = static_cast<std::uint8_t>(c);
    con.Write(&b, 1);
  }
}

// The console works on `s`, so `s` has to be declared, and thereby built, before `con`. The
// constructor's body runs after both and sets the mode straight on the adapter, without going
// through the driver.
struct Fresh {
  vga::State s;
  vga::Console con{s, KEY};
  explicit Fresh(int mode = vga::kTextMode) { vga::SetMode(s, mode); }
};

// Runs the input twice on separate adapters, whole and byte by byte. Once the two states are found
// equal, checking the whole one against the table covers both. The table counts rows and columns
// from 1, the state from 0, hence the shifts by one.
void CheckCase(const Case& c, int mode = vga::kTextMode) {
  SCOPED_TRACE(c.name);
  Fresh whole(mode), bytewise(mode);
  Feed(whole.con, c.input);
  FeedBytewise(bytewise.con, c.input);
  EXPECT_TRUE(SameState(whole.s, bytewise.s)) << "split writes differ";
  const vga::State& s = whole.s;
  EXPECT_EQ(s.row + 1, c.row);
  EXPECT_EQ(s.col + 1, c.col);
  // The unary plus turns the byte into an int, so that a failure prints a number and not a
  // character.
  EXPECT_EQ(+s.attr, +c.attr);
  for (const CellAt& e : c.cells) {
    const vga::Cell got = s.At(e.row - 1, e.col - 1);
    // Where char is signed, '\xff' would be -1 and never equal the cell's 255; the cast puts both
    // on the same footing.
    EXPECT_EQ(got.ch, static_cast<std::uint8_t>(e.ch)) << "cell " << e.row << "," << e.col;
    EXPECT_EQ(+got.attr, +e.attr) << "cell " << e.row << "," << e.col;
  }
}

// SGR numbers colours in ANSI order, the attribute in the adapter's: 31 is red, 4 here, and 44 is
// blue, 1 here, so ESC[31;44m gives 0x14. Reverse swaps the two to 0x41, but bright stays with the
// foreground: 1;7;31 gives 0x48. The length limit counts the ESC and the final byte: ESC[1; is 4
// bytes, 58 zeros make 62, and 5H makes 64, which still moves the cursor. One more zero and the
// whole sequence is dropped, final byte included.
const std::vector<Case> kTextCases = {
    {"glyph advances", "AB", 1, 3, 0x07, {{1, 1, 'A', 0x07}, {1, 2, 'B', 0x07}, {1, 3, ' ', 0x07}}},
    {"79 glyphs stay on the line", Rep('a', 79), 1, 80, 0x07, {{1, 79, 'a', 0x07}}},
    {"column 80 wraps at once", Rep('a', 79) + "Z", 2, 1, 0x07,
     {{1, 80, 'Z', 0x07}, {2, 1, ' ', 0x07}}},
    {"wrap continues on the next line", Rep('a', 80) + "bc", 2, 3, 0x07,
     {{2, 1, 'b', 0x07}, {2, 2, 'c', 0x07}}},
    {"column 80 on row 25 scrolls, new row in the current attribute",
     "top" ESC "[25;1H" ESC "[44m" + Rep('x', 80), 25, 1, 0x17,
     {{1, 1, ' ', 0x07}, {24, 1, 'x', 0x17}, {24, 80, 'x', 0x17}, {25, 1, ' ', 0x17},
      {25, 80, ' ', 0x17}}},
    {"second line moves to the top on scroll", ESC "[2;1Hq" ESC "[25;80HZ", 25, 1, 0x07,
     {{1, 1, 'q', 0x07}, {24, 80, 'Z', 0x07}}},
    {"LF on row 25 scrolls, column kept", ESC "[25;5Ha\n", 25, 6, 0x07,
     {{24, 5, 'a', 0x07}, {25, 5, ' ', 0x07}}},
    {"LF moves down only", "ab\ncd", 2, 5, 0x07, {{2, 3, 'c', 0x07}, {2, 1, ' ', 0x07}}},
    {"CR LF", "ab\r\ncd", 2, 3, 0x07, {{2, 1, 'c', 0x07}}},
    {"BS moves left without erasing", "abc\b\b", 1, 2, 0x07, {{1, 2, 'b', 0x07}}},
    {"BS stops at column 1", "\b\b", 1, 1, 0x07, {}},
    {"BS then glyph overwrites", "abc\bX", 1, 4, 0x07, {{1, 3, 'X', 0x07}}},
    {"TAB from column 1", "\t", 1, 9, 0x07, {{1, 1, ' ', 0x07}}},
    {"TAB from column 9", ESC "[1;9H\t", 1, 17, 0x07, {}},
    {"TAB near the end stops at 80", ESC "[1;75H\t\t", 1, 80, 0x07, {}},
    {"BEL draws nothing", "a\ab", 1, 3, 0x07, {{1, 2, 'b', 0x07}}},
    {"other control bytes are glyphs", "\x01\x1a\x7f\xff"s + "\x00"s, 1, 6, 0x07,
     {{1, 1, '\x01', 0x07}, {1, 2, '\x1a', 0x07}, {1, 3, '\x7f', 0x07}, {1, 4, '\xff', 0x07},
      {1, 5, '\0', 0x07}}},

    {"CUP", ESC "[5;10H", 5, 10, 0x07, {}},
    {"HVP", ESC "[7;3f", 7, 3, 0x07, {}},
    {"CUP defaults home", ESC "[5;10H" ESC "[H", 1, 1, 0x07, {}},
    {"CUP missing row", ESC "[5;10H" ESC "[;7H", 1, 7, 0x07, {}},
    {"CUP zero is one", ESC "[0;0H", 1, 1, 0x07, {}},
    {"CUP clamps to the screen", ESC "[99;200H", 25, 80, 0x07, {}},
    {"CUB 255 goes to column 1", ESC "[10;40H" ESC "[255D", 10, 1, 0x07, {}},
    {"CUF 255 goes to column 80", ESC "[10;40H" ESC "[255C", 10, 80, 0x07, {}},
    {"CUU 255 goes to row 1", ESC "[10;40H" ESC "[255A", 1, 40, 0x07, {}},
    {"CUD 255 goes to row 25", ESC "[10;40H" ESC "[255B", 25, 40, 0x07, {}},
    {"moves default to 1", ESC "[10;40H" ESC "[A" ESC "[C" ESC "[C" ESC "[D" ESC "[B" ESC "[B", 11,
     41, 0x07, {}},
    {"huge count is capped, not wrapped", ESC "[10;40H" ESC "[99999999999999D", 10, 1, 0x07, {}},
    {"reset text of the art viewer", ESC "[1;31m" ESC "[10;40H" ESC "[0m" ESC "[255D\r\n", 11, 1,
     0x07, {}},

    {"save and restore", ESC "[5;6H" ESC "[s" ESC "[1;1Hxy" ESC "[u", 5, 6, 0x07,
     {{1, 1, 'x', 0x07}}},
    {"restore without save goes home", ESC "[5;6H" ESC "[u", 1, 1, 0x07, {}},

    {"ED clears in the current attribute and homes", "abc" ESC "[10;10Hd" ESC "[44m" ESC "[2J", 1,
     1, 0x17, {{1, 1, ' ', 0x17}, {10, 10, ' ', 0x17}, {25, 80, ' ', 0x17}}},
    {"ED with another value clears all too", "abc" ESC "[3;3H" ESC "[J", 1, 1, 0x07,
     {{1, 1, ' ', 0x07}}},
    {"EL clears from the cursor", "abcdef" ESC "[41m" ESC "[1;3H" ESC "[K", 1, 3, 0x47,
     {{1, 2, 'b', 0x07}, {1, 3, ' ', 0x47}, {1, 6, ' ', 0x47}, {1, 80, ' ', 0x47},
      {2, 1, ' ', 0x07}}},
    {"EL at column 80", ESC "[1;80Hx" ESC "[1;80H" ESC "[K", 1, 80, 0x07, {{1, 80, ' ', 0x07}}},

    {"SGR bright red", ESC "[1;31mx", 1, 2, 0x0C, {{1, 1, 'x', 0x0C}}},
    {"SGR red on blue", ESC "[31;44m", 1, 1, 0x14, {}},
    {"SGR yellow is brown, cyan is 3", ESC "[33;46m", 1, 1, 0x36, {}},
    {"SGR magenta on green", ESC "[35;42m", 1, 1, 0x25, {}},
    {"SGR black on white", ESC "[30;47m", 1, 1, 0x70, {}},
    {"SGR bright white", ESC "[1;37m", 1, 1, 0x0F, {}},
    {"SGR blink", ESC "[5;33m", 1, 1, 0x86, {}},
    {"SGR reverse swaps", ESC "[31;44;7m", 1, 1, 0x41, {}},
    {"SGR reverse keeps bright on the foreground", ESC "[1;7;31m", 1, 1, 0x48, {}},
    {"SGR concealed shows the background", ESC "[1;33;44;8m", 1, 1, 0x11, {}},
    {"SGR reverse then colour change", ESC "[7m" ESC "[32m", 1, 1, 0x20, {}},
    {"SGR 0 resets", ESC "[1;5;7;31;44m" ESC "[0m", 1, 1, 0x07, {}},
    {"SGR without parameter resets", ESC "[1;31m" ESC "[m", 1, 1, 0x07, {}},
    {"SGR reset in the middle", ESC "[1;31;0;32m", 1, 1, 0x02, {}},
    {"SGR empty parameter resets", ESC "[1;31m" ESC "[;34m", 1, 1, 0x01, {}},
    {"SGR unknown codes ignored", ESC "[4;31;99;39m", 1, 1, 0x04, {}},
    {"SGR keeps bright across colour changes", ESC "[1m" ESC "[34m" ESC "[36m", 1, 1, 0x0B, {}},
    {"SGR parameters past the 16th ignored", ESC "[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;32;1;31m", 1, 1,
     0x02, {}},

    {"DSR does not move", ESC "[5;10H" ESC "[6n", 5, 10, 0x07, {}},
    {"wrap off keeps column 80", ESC "[=7l" + Rep('x', 84) + "Z", 1, 80, 0x07,
     {{1, 79, 'x', 0x07}, {1, 80, 'Z', 0x07}, {2, 1, ' ', 0x07}}},
    {"wrap off with ?7l", ESC "[?7l" + Rep('x', 80) + "Z", 1, 80, 0x07, {{1, 80, 'Z', 0x07}}},
    {"wrap back on", ESC "[=7l" ESC "[=7h" + Rep('x', 80) + "Z", 2, 2, 0x07,
     {{2, 1, 'Z', 0x07}}},
    {"wrap on with ?7h", ESC "[?7l" ESC "[?7h" + Rep('x', 80), 2, 1, 0x07, {}},

    {"unknown final dropped", ESC "[5;5H" ESC "[2;3xA", 5, 6, 0x07, {{5, 5, 'A', 0x07}}},
    {"malformed byte dropped with the sequence", ESC "[2$A", 1, 2, 0x07, {{1, 1, 'A', 0x07}}},
    {"malformed by a control byte", ESC "[2\rA", 1, 2, 0x07, {{1, 1, 'A', 0x07}}},
    {"ESC inside a sequence starts a new one", ESC "[5;5H" ESC "[3" ESC "[1;2H", 1, 2, 0x07, {}},
    {"ESC then an unknown byte", ESC "XAB", 1, 3, 0x07, {{1, 1, 'A', 0x07}}},
    {"ESC ESC [", ESC ESC "[3;3H", 3, 3, 0x07, {}},
    {"leader in the middle is malformed", ESC "[1=A", 1, 2, 0x07, {{1, 1, 'A', 0x07}}},
    {"overlong sequence dropped whole", ESC "[" + Rep('1', 63) + "DA" ESC "[4;4H", 4, 4, 0x07,
     {{1, 1, 'A', 0x07}}},
    {"64 bytes are still a sequence", ESC "[1;" + Rep('0', 58) + "5H", 1, 5, 0x07, {}},
    {"65 bytes are dropped", ESC "[1;" + Rep('0', 59) + "5H", 1, 1, 0x07, {}},
};

TEST(ConsoleText, Cases) {
  for (const Case& c : kTextCases) CheckCase(c);
}

// The same rules in 40 columns (modes 0 and 1): lines wrap at column 40, and every cursor move
// stops there.
const std::vector<Case> kFortyCases = {
    {"39 glyphs stay on the line", Rep('a', 39), 1, 40, 0x07, {{1, 39, 'a', 0x07}}},
    {"column 40 wraps at once", Rep('a', 39) + "Z", 2, 1, 0x07,
     {{1, 40, 'Z', 0x07}, {2, 1, ' ', 0x07}}},
    {"wrap continues on the next line", Rep('a', 40) + "bc", 2, 3, 0x07,
     {{2, 1, 'b', 0x07}, {2, 2, 'c', 0x07}}},
    {"column 40 on row 25 scrolls", "top" ESC "[25;1H" ESC "[44m" + Rep('x', 40), 25, 1, 0x17,
     {{1, 1, ' ', 0x07}, {24, 1, 'x', 0x17}, {24, 40, 'x', 0x17}, {25, 1, ' ', 0x17},
      {25, 40, ' ', 0x17}}},
    {"wrap off keeps column 40", ESC "[=7l" + Rep('x', 44) + "Z", 1, 40, 0x07,
     {{1, 40, 'Z', 0x07}, {2, 1, ' ', 0x07}}},
    {"CUP clamps to column 40", ESC "[3;99HQ", 4, 1, 0x07, {{3, 40, 'Q', 0x07}}},
    {"CUF stops at column 40", ESC "[2;35H" ESC "[20C", 2, 40, 0x07, {}},
    {"TAB stops at column 40", ESC "[1;38H\t\t", 1, 40, 0x07, {}},
    {"EL clears to column 40", Rep('k', 40) + ESC "[1;30H" ESC "[41m" ESC "[K", 1, 30, 0x47,
     {{1, 29, 'k', 0x07}, {1, 30, ' ', 0x47}, {1, 40, ' ', 0x47}, {2, 1, ' ', 0x07}}},
    {"ED clears the 40x25 screen", "abc" ESC "[25;40Hz" ESC "[2J", 1, 1, 0x07,
     {{1, 1, ' ', 0x07}, {25, 40, ' ', 0x07}}},
};

// Modes 0 and 1 must behave alike here, so each case runs in both, and the trace tells which one
// failed.
TEST(ConsoleText, FortyColumns) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    for (const Case& c : kFortyCases) CheckCase(c, mode);
  }
}

// A position saved in 80 columns is restored within 40 after a mode set narrowed the screen.
TEST(ConsoleText, RestoredCursorStaysOnANarrowerScreen) {
  Fresh f;
  // The save holds column 70. ESC[=1h homes the cursor but keeps the saved position, and the
  // restore then stops at column 40. There 'a' fills the last cell of row 5 and wraps, so 'b'
  // opens row 6 and the cursor ends at 5,1 counted from 0.
  Feed(f.con, ESC "[5;70H" ESC "[s" ESC "[=1h" ESC "[u" "ab");
  EXPECT_EQ(f.s.cols, 40);
  EXPECT_EQ(f.s.row, 5);
  EXPECT_EQ(f.s.col, 1);
  EXPECT_EQ(f.s.At(4, 39).ch, 'a');
  EXPECT_EQ(f.s.At(5, 0).ch, 'b');
}

// Mode sets blank the screen, home the cursor and load the mode's columns and default DAC. DOS's
// ANSI driver sets 0-3 and 19 (ESC[=7h is its line wrap); the keyed M command, the BIOS mode
// set, every mode the adapter has.
TEST(ConsoleText, ModeSets) {
  struct ModeCase {
    std::string seq;
    int mode;
  };
  // The final l sets a mode just as h does, and a missing number means mode 0. Seven appears only
  // in its keyed form, because ESC[=7h would change the wrap setting.
  const ModeCase cases[] = {
      {ESC "[=19h", 19}, {ESC "[=19l", 19}, {ESC "[=3h", 3}, {ESC "[=0h", 0},
      {ESC "[=1h", 1},   {ESC "[=2l", 2},   {ESC "[=h", 0},  {APC "M7:", 7},
      {APC "M1:", 1},    {APC "M0:", 0},    {APC "M2:", 2},  {APC "M3:", 3},
      {APC "M19:", 19},
  };
  // The starting modes include some of the target modes, so setting the mode that is already on is
  // covered: it must blank and reset just the same.
  for (int start : {vga::kTextMode, vga::kPictureMode, 1, vga::kMonoMode}) {
    for (const ModeCase& c : cases) {
      // Leaves out the leading ESC, which would garble the trace on a terminal.
      SCOPED_TRACE(c.seq.substr(1) + " from " + std::to_string(start));
      Fresh f;
      vga::SetMode(f.s, start);
      // Dirties what a mode set has to reset: text, cursor, the first pixels and DAC entry 0. The
      // blue background is there to show that the current attribute is kept.
      Feed(f.con, ESC "[44mtext" ESC "[10;10H" APC "W0;3:abc" APC "P0;1:\x3f\x3f\x3f");
      // Set directly to the value a fresh console does not have, so a mode set that turned wrap
      // back on would be caught.
      f.s.wrap = false;
      const std::uint64_t before = f.s.version;
      Feed(f.con, c.seq);
      EXPECT_EQ(f.s.mode, c.mode);
      EXPECT_EQ(f.s.cols, c.mode == 0 || c.mode == 1 ? 40 : 80);
      EXPECT_EQ(f.s.row, 0);
      EXPECT_EQ(f.s.col, 0);
      // Blank cells get 0x07 although the current attribute is 0x17. ESC[2J differs in this: it
      // clears in the current attribute.
      EXPECT_EQ(f.s.text[0], (vga::Cell{' ', 0x07}));
      EXPECT_EQ(f.s.pixels[0], 0);
      EXPECT_EQ(f.s.dac, vga::DefaultDac(c.mode));
      EXPECT_FALSE(f.s.wrap) << "a mode set leaves the wrap setting alone";
      EXPECT_EQ(+f.s.attr, 0x17) << "the current attribute survives a mode set";
      // The version must rise even when the mode stays the same, since the screen was blanked.
      EXPECT_GT(f.s.version, before);
    }
  }
}

TEST(ConsoleText, UnknownModeIsIgnored) {
  Fresh f;
  // Each of these must be consumed without printing, or the column would pass 2. The last number
  // is too big for an int and must not wrap round to a mode that exists.
  Feed(f.con, "ab" ESC "[=13h" ESC "[=4h" APC "M4:" APC "M13:" APC "M20:" APC "M99999999999:");
  EXPECT_EQ(f.s.mode, vga::kTextMode);
  EXPECT_EQ(f.s.col, 2);
  EXPECT_EQ(f.s.text[0].ch, 'a');
}

// ESC[=7h and ESC[=7l are line wrap, in every mode; only the keyed mode set reaches mode 7.
TEST(ConsoleText, SevenIsWrapNotMonochrome) {
  Fresh f;
  Feed(f.con, "ab" ESC "[=7l");
  EXPECT_EQ(f.s.mode, vga::kTextMode);
  EXPECT_FALSE(f.s.wrap);
  Feed(f.con, ESC "[=7h");
  EXPECT_TRUE(f.s.wrap);
  EXPECT_EQ(f.s.text[0].ch, 'a') << "no mode set";
  // The keyed command puts the console in mode 7 first, so the checks after it show that the wrap
  // sequences neither leave that mode nor fail in it.
  Feed(f.con, APC "M7:" ESC "[=7l");
  EXPECT_EQ(f.s.mode, vga::kMonoMode);
  EXPECT_FALSE(f.s.wrap);
  Feed(f.con, ESC "[=7h");
  EXPECT_EQ(f.s.mode, vga::kMonoMode);
  EXPECT_TRUE(f.s.wrap);
}

// The keyed mode set takes exactly one number; without the console's key it is text.
TEST(ConsoleGraphics, ModeSetCommand) {
  struct MCase {
    const char* name;
    std::string input;
    int mode;
    const char* text;  // from column 1 on, after the mode set (if any) blanked the screen
  };
  const MCase cases[] = {
      {"mode 7", "ab" APC "M7:" "A", 7, "A"},
      {"mode 1", "ab" APC "M1:" "A", 1, "A"},
      {"no number: dropped", "ab" APC "M:" "A", 3, "abA"},
      {"two numbers: dropped", "ab" APC "M7;1:" "A", 3, "abA"},
      {"no mode the adapter has: ignored", "ab" APC "M8:" "A", 3, "abA"},
      {"a bad byte ends the header", "ab" APC "M7x:" "A", 3, "abx:A"},
      {"no key: text", "ab" ESC "_M7:" "A", 3, "ab" ESC "_M7:A"},
  };
  for (const MCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh whole, bytewise;
    Feed(whole.con, c.input);
    FeedBytewise(bytewise.con, c.input);
    EXPECT_TRUE(SameState(whole.s, bytewise.s)) << "split writes differ";
    EXPECT_EQ(whole.s.mode, c.mode);
    EXPECT_EQ(whole.s.dac, vga::DefaultDac(c.mode));
    const std::string want = c.text;
    std::string got;
    for (std::size_t i = 0; i < want.size() + 1; ++i) got += static_cast<char>(whole.s.text[i].ch);
    EXPECT_EQ(got, want + " ");
  }
}

TEST(ConsoleText, TextGoesToTextMemoryInPictureMode) {
  Fresh f;
  // Row 3, column 4 is cell 2 * 80 + 3 of text memory, which keeps its 80-column layout in picture
  // mode.
  Feed(f.con, ESC "[=19h" ESC "[3;4Hhi");
  EXPECT_EQ(f.s.mode, vga::kPictureMode);
  EXPECT_EQ(f.s.text[2 * vga::kCols + 3].ch, 'h');
  EXPECT_EQ(f.s.pixels, (std::array<std::uint8_t, 64000>{}));
}

TEST(ConsoleText, DsrReply) {
  struct DsrCase {
    std::string in, reply;
  };
  // Replies give the position counted from 1 at the moment of each request, and several requests
  // queue up in order. Only a plain 6 asks for the position; the last case has three forms that
  // must stay silent.
  const DsrCase cases[] = {
      {ESC "[6n", ESC "[1;1R"},
      {ESC "[5;10H" ESC "[6n", ESC "[5;10R"},
      {ESC "[25;80H" ESC "[6n", ESC "[25;80R"},
      {ESC "[3;3H" ESC "[6n" ESC "[4;4H" ESC "[6n", ESC "[3;3R" ESC "[4;4R"},
      {ESC "[5n" ESC "[n" ESC "[=6n", ""},
  };
  for (const DsrCase& c : cases) {
    Fresh f, g;
    Feed(f.con, c.in);
    FeedBytewise(g.con, c.in);
    EXPECT_EQ(f.con.TakeReply(), c.reply) << c.in;
    EXPECT_EQ(g.con.TakeReply(), c.reply) << c.in;
    EXPECT_EQ(f.con.TakeReply(), "") << "a reply is taken once";
  }
}

TEST(ConsoleText, Bell) {
  Fresh f;
  Feed(f.con, "ab");
  EXPECT_FALSE(f.con.bell());
  // The flag stays up until ClearBell, so whoever polls it has to clear it or the next bell cannot
  // be told from this one.
  Feed(f.con, "\a");
  EXPECT_TRUE(f.con.bell());
  f.con.ClearBell();
  EXPECT_FALSE(f.con.bell());
}

TEST(ConsoleText, VersionMovesOnVisibleChanges) {
  const std::string visible[] = {"a", "\n", "\r", "\b", "\t", ESC "[2J", ESC "[3;3H",
                                 ESC "[K", APC "W0;1:x", APC "P0;1:abc", ESC "[=19h"};
  for (const std::string& in : visible) {
    Fresh f;
    // Puts the cursor in column 3 first. In column 1 a backspace or carriage return would have
    // nothing to move, and the version would have no reason to change.
    Feed(f.con, "zz");
    const std::uint64_t before = f.s.version;
    Feed(f.con, in);
    EXPECT_GT(f.s.version, before) << in;
  }
}

// ---- Private graphics commands ----------------------------------------------------------

struct GfxCase {
  // The cases run in picture mode from a DAC of all zeros, so an expected {0, 0, 0} means that the
  // entry was not written.
  const char* name;
  std::string input;
  // DAC entries and pixels expected afterwards; the text after the command must land at 1,1.
  std::vector<std::pair<int, vga::Rgb666>> dac;
  // Index into the 320x200 picture, row by row: pixel 320 is the first of the second line.
  std::vector<std::pair<int, std::uint8_t>> pixels;
  // Its length is also the column where the cursor must end, so a command that moved the cursor or
  // printed a stray byte fails.
  const char* text_after;  // glyphs expected from column 1 on
};

const std::vector<GfxCase> kGfxCases = {
    {"palette entries", APC "P5;2:\x01\x02\x03\x3f\x00\x20" "AB"s, {{5, {1, 2, 3}}, {6, {63, 0, 32}}},
     {}, "AB"},
    {"palette bytes masked to 6 bits", APC "P0;1:\xff\x40\x7f" "A", {{0, {63, 0, 63}}}, {}, "A"},
    {"palette payload is binary", APC "P1;2:\x1b[:\x1b_P" "A", {{1, {0x1b, 0x1b, 58}}, {2, {0x1b, 31, 16}}},
     {}, "A"},
    {"palette past 255 dropped", APC "P255;2:\x01\x02\x03\x04\x05\x06" "A", {{255, {1, 2, 3}}, {0, {0, 0, 0}}},
     {}, "A"},
    {"all 256 entries", APC "P0;256:" + std::string(768, '\x15') + "A", {{0, {21, 21, 21}}, {255, {21, 21, 21}}},
     {}, "A"},
    {"pixels", APC "W320;3:\x01\x00\x1b" "A"s, {}, {{320, 1}, {321, 0}, {322, 0x1b}, {319, 0}}, "A"},
    {"pixels past 63999 dropped", APC "W63998;4:wxyz" "A", {}, {{63998, 'w'}, {63999, 'x'}, {0, 0}},
     "A"},
    {"whole picture", APC "W0;64000:" + std::string(64000, '\x07') + "A", {}, {{0, 7}, {63999, 7}},
     "A"},
    {"out of range entry: payload skipped", APC "P256;1:xyz" "A", {{0, {0, 0, 0}}}, {}, "A"},
    {"out of range count: payload skipped", APC "P0;300:" + std::string(900, 'q') + "A",
     {{0, {0, 0, 0}}}, {}, "A"},
    {"zero count", APC "P0;0:" "A", {{0, {0, 0, 0}}}, {}, "A"},
    {"out of range offset: payload skipped", APC "W64000;2:xy" "A", {}, {{0, 0}}, "A"},
    {"out of range length: payload skipped", APC "W0;64001:" + std::string(64001, 'q') + "A", {},
     {{0, 0}, {63999, 0}}, "A"},
    {"huge count still skips its payload", APC "W99999999999;3:xyz" "A", {}, {}, "A"},
    {"missing offset: payload skipped", APC "W;2:xy" "A", {}, {{0, 0}}, "A"},
    {"missing count: no payload", APC "W5:" "A", {}, {{5, 0}}, "A"},
    {"bad header byte ends the header", APC "P1x2:" "A", {{1, {0, 0, 0}}}, {}, "x2:A"},
    {"third number ends the header", APC "W1;2;3:" "A", {}, {{1, 0}}, ";3:A"},
    {"unknown letter", APC "Qab", {}, {}, "Qab"},
    {"ESC in a header starts a sequence", APC "W1;" ESC "[1;1HA", {}, {}, "A"},
    {"header of 48 bytes, the key included, is read", APC "W" + Rep('0', 25) + "1;1:" "zA", {}, {{1, 'z'}}, "A"},
    {"header over 48 bytes dropped from that byte", APC "W" + Rep('0', 32), {}, {{0, 0}}, "000"},
    {"V has no payload", APC "V:" "A", {}, {}, "A"},
    {"V with numbers is dropped", APC "V5:" "A", {}, {}, "A"},

    // Headers without the console's key (art that forges them): refused at the first byte that
    // differs from the key, and text, all of it, ESC as its glyph: nothing later is lost.
    {"no key: the header is text", ESC "_W0;999999999:" "A", {}, {{0, 0}},
     ESC "_W0;999999999:A"},
    {"no key, then a real command", ESC "_W0;999999999:" APC "W0;1:z" "A", {}, {{0, 'z'}},
     ESC "_W0;999999999:A"},
    {"no key: P is text and sets nothing", ESC "_P0;1:" "xyzA", {{0, {0, 0, 0}}}, {},
     ESC "_P0;1:xyzA"},
    {"no key: V and S are text", ESC "_V:" ESC "_S:" "A", {}, {}, ESC "_V:" ESC "_S:A"},
    {"key wrong in its first byte", ESC "_1123456789abcdefW0;1:zA", {}, {{0, 0}},
     ESC "_1123456789abcdefW0;1:zA"},
    {"key wrong in its last byte", ESC "_0123456789abcdeeW0;1:zA", {}, {{0, 0}},
     ESC "_0123456789abcdeeW0;1:zA"},
    {"key in capitals", ESC "_0123456789ABCDEFW0;1:zA", {}, {{0, 0}},
     ESC "_0123456789ABCDEFW0;1:zA"},
    {"key cut short by ESC", ESC "_01234" ESC "[1mA", {}, {}, ESC "_01234A"},
    {"key and letter swapped", ESC "_W" KEY "0;1:zA", {}, {{0, 0}}, ESC "_W" KEY "0;1:zA"},
};

TEST(ConsoleGraphics, Cases) {
  for (const GfxCase& c : kGfxCases) {
    SCOPED_TRACE(c.name);
    Fresh whole, bytewise;
    vga::SetMode(whole.s, vga::kPictureMode);
    vga::SetMode(bytewise.s, vga::kPictureMode);
    // A known DAC so that untouched entries can be checked.
    whole.s.dac.fill({});
    // This has to follow SetMode, which loads the mode's default DAC, and both adapters need the
    // same fill or the comparison would fail on the DAC.
    bytewise.s.dac.fill({});
    Feed(whole.con, c.input);
    FeedBytewise(bytewise.con, c.input);
    EXPECT_TRUE(SameState(whole.s, bytewise.s)) << "split writes differ";
    for (const auto& [i, rgb] : c.dac) {
      EXPECT_EQ(whole.s.dac[i].r, rgb.r) << "entry " << i;
      EXPECT_EQ(whole.s.dac[i].g, rgb.g) << "entry " << i;
      EXPECT_EQ(whole.s.dac[i].b, rgb.b) << "entry " << i;
    }
    for (const auto& [i, v] : c.pixels) EXPECT_EQ(whole.s.pixels[i], v) << "pixel " << i;
    const std::string want = c.text_after;
    std::string got;
    for (std::size_t i = 0; i < want.size() + 1; ++i) got += static_cast<char>(whole.s.text[i].ch);
    EXPECT_EQ(got, want + " ");
    // Holds as long as the expected text is shorter than a line; a longer one would wrap and need
    // a row check too.
    EXPECT_EQ(whole.s.col, static_cast<int>(want.size()));
  }
}

// `S`: a program starts on the console.
TEST(ConsoleGraphics, ProgramStart) {
  struct StartCase {
    const char* name;
    std::string setup;
    int mode;
    std::uint8_t attr;
  };
  // In the first case x is drawn as 0x96: blink 0x80, blue background 0x10, brown 6. ESC[D steps
  // back onto it and ESC[0m resets the current attribute, so 0x16 can only come from the cell.
  // From picture mode the result is 0x07 and not blue, because the mode set before it blanked the
  // cells in 0x07.
  const StartCase cases[] = {
      {"takes the attribute under the cursor, blink cleared",
       ESC "[5;44;33mx" ESC "[D" ESC "[0m", 3, 0x16},
      {"picture mode becomes text mode", ESC "[44m" ESC "[=19h", 3, 0x07},
      {"text mode stays, screen kept", ESC "[1;32mab" ESC "[1;1H" ESC "[0m", 3, 0x0A},
      {"40 columns stay", ESC "[=1h" ESC "[1;32mab" ESC "[1;2H" ESC "[0m", 1, 0x0A},
      {"mode 7 stays", APC "M7:" ESC "[1;34mab" ESC "[1;1H" ESC "[0m", 7, 0x09},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh f;
    Feed(f.con, c.setup);
    // A full copy, since S acts on the state in place.
    const vga::State before = f.s;
    Feed(f.con, APC "S:");
    EXPECT_EQ(f.s.mode, c.mode);
    EXPECT_EQ(+f.s.attr, +c.attr);
    // From picture mode, S sets a text mode, so the old text is not compared there.
    if (vga::IsTextMode(before.mode)) {
      EXPECT_EQ(f.s.text, before.text);
    }
    // SGR after S builds on the taken attribute.
    Feed(f.con, ESC "[1m");
    // 0x16 becomes 0x1E. Had SGR kept its own colours from the ESC[0m before S, bright would give
    // 0x0F instead.
    EXPECT_EQ(+f.s.attr, (c.attr | 0x08));
  }
}

// The key a console obeys: a valid one, or none at all.
TEST(ConsoleGraphics, OnlyItsOwnKeyIsObeyed) {
  struct KeyCase {
    const char* what;
    std::string console_key;
    bool obeyed;
  };
  const KeyCase cases[] = {
      {"its key", KEY, true},
      {"no key", "", false},
      {"a key too short", "0123456789abcde", false},
      {"a key not in lowercase hex", "0123456789abcdeF", false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    vga::State s;
    vga::SetMode(s, vga::kPictureMode);
    vga::Console con(s, c.console_key);
    Feed(con, APC "W0;1:z" APC "P0;1:\x01\x02\x03");
    EXPECT_EQ(s.pixels[0], c.obeyed ? 'z' : 0);
    EXPECT_EQ(s.dac[0], c.obeyed ? (vga::Rgb666{1, 2, 3}) : vga::DefaultDac(vga::kPictureMode)[0]);
    EXPECT_EQ(s.text[0].ch, c.obeyed ? ' ' : 27) << "a refused header is text, ESC and all";
  }
}

// `N`: the name of the file a runtime error's operation used, kept for vgaterm's report until
// another command comes. Its bytes are kept as they came, controls too: the report shows them.
TEST(ConsoleGraphics, FailedFileName) {
  struct NameCase {
    const char* name;
    std::string input;
    std::string file;        // failed_file() after it
    std::string text_after;  // glyphs from column 1 on
  };
  const std::string longest(255, 'n');
  const NameCase cases[] = {
      {"a name", APC "N18:menufile\\vorn2.vrn" "A", "menufile\\vorn2.vrn", "A"},
      {"the payload is binary", APC "N4:\x1b[2J" "A", "\x1b[2J", "A"},
      {"255 bytes", APC "N255:" + longest + "A", longest, "A"},
      {"256 bytes: dropped, payload skipped", APC "N256:" + longest + "n" "A", "", "A"},
      {"no bytes", APC "N0:" "A", "", "A"},
      {"two numbers: dropped, payload skipped", APC "N2;5:xy" "A", "", "A"},
      {"text after it keeps it", APC "N1:x" "Runtime error", "x", "Runtime error"},
      {"a second replaces it", APC "N1:x" APC "N1:y" "A", "y", "A"},
      {"another command ends it", APC "N1:x" APC "V:" "A", "", "A"},
      {"no key: the header is text", ESC "_N1:x" "A", "", ESC "_N1:xA"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh whole, bytewise;
    Feed(whole.con, c.input);
    FeedBytewise(bytewise.con, c.input);
    EXPECT_EQ(whole.con.failed_file(), c.file);
    EXPECT_EQ(bytewise.con.failed_file(), c.file);
    std::string got;
    for (std::size_t i = 0; i < c.text_after.size() + 1; ++i) {
      got += static_cast<char>(whole.s.text[i].ch);
    }
    EXPECT_EQ(got, c.text_after + " ");
  }
}

// `E`: a line for vgaterm's standard error, taken whole once its last byte has come. Nothing of
// it shows; the text around it does.
TEST(ConsoleGraphics, ErrorLines) {
  struct LineCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
    std::string text;  // glyphs from column 1 on
  };
  const std::string longest(512, 'e');
  const LineCase cases[] = {
      {"a line", "a" APC "E23:2show: x.gif: cut short" "b", {"2show: x.gif: cut short"}, "ab"},
      {"two, and its payload binary", APC "E2:\x1b[" APC "E1:y" "b", {"\x1b[", "y"}, "b"},
      {"512 bytes", APC "E512:" + longest + "b", {longest}, "b"},
      {"513 bytes: dropped, payload skipped", APC "E513:" + longest + "e" "b", {}, "b"},
      {"no bytes", APC "E0:" "b", {}, "b"},
      {"two numbers: dropped, payload skipped", APC "E2;5:xy" "b", {}, "b"},
      {"cut short: not taken", APC "E5:ab", {}, ""},
      {"no key: the header is text", ESC "_E1:x" "b", {}, ESC "_E1:xb"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh whole, bytewise;
    Feed(whole.con, c.input);
    std::vector<std::string> taken;
    for (char ch : c.input) {
      Feed(bytewise.con, std::string(1, ch));
      for (std::string& line : bytewise.con.TakeErrorLines()) taken.push_back(std::move(line));
    }
    EXPECT_EQ(whole.con.TakeErrorLines(), c.lines);
    EXPECT_TRUE(whole.con.TakeErrorLines().empty()) << "taken once";
    EXPECT_EQ(taken, c.lines);
    std::string got;
    for (std::size_t i = 0; i < c.text.size() + 1; ++i) {
      got += static_cast<char>(whole.s.text[i].ch);
    }
    EXPECT_EQ(got, c.text + " ");
  }
}

// A refused guess at the key shows all its bytes, so the cursor a report gives after it is the
// same however many of its first characters were right: it tells nothing of the key.
TEST(ConsoleGraphics, ARefusedGuessTellsNothingOfTheKey) {
  const std::string key = KEY;
  for (const std::string after : {"", "W0;1:z"}) {
    for (std::size_t right = 0; right < key.size(); ++right) {
      SCOPED_TRACE("right: " + std::to_string(right) + ", then " + after);
      std::string guess = key.substr(0, right);
      for (std::size_t i = right; i < key.size(); ++i) guess += key[i] == 'f' ? '0' : 'f';
      const std::string shown = ESC "_" + guess + after;
      Fresh whole, bytewise;
      Feed(whole.con, shown + ESC "[6n");
      FeedBytewise(bytewise.con, shown + ESC "[6n");
      EXPECT_EQ(whole.con.TakeReply(), ESC "[1;" + std::to_string(shown.size() + 1) + "R");
      EXPECT_EQ(bytewise.con.TakeReply(), ESC "[1;" + std::to_string(shown.size() + 1) + "R");
      std::string row;
      for (std::size_t col = 0; col < shown.size(); ++col) {
        row += static_cast<char>(whole.s.At(0, static_cast<int>(col)).ch);
      }
      EXPECT_EQ(row, shown);
      EXPECT_TRUE(SameState(whole.s, bytewise.s));
    }
  }
}

// Forged picture-complete commands are text: however many, they never hold a paced display.
TEST(ConsoleGraphics, ForgedCommandsAreNoPacingPoints) {
  const std::string forged = ESC "_V:" ESC "_P0;1:abc";
  std::string stream;
  for (int i = 0; i < 1000; ++i) stream += forged;
  const std::string shown = stream;  // all text: 175 rows exactly, the last one on row 24
  stream += APC "V:";
  Fresh f;
  const std::size_t n =
      f.con.Write(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), true);
  EXPECT_EQ(n, stream.size()) << "one stop, at the real V at the end";
  EXPECT_TRUE(f.con.stopped_at_frame());
  std::string row24;
  for (int col = 0; col < vga::kCols; ++col) row24 += static_cast<char>(f.s.At(23, col).ch);
  EXPECT_EQ(row24, shown.substr(shown.size() - vga::kCols));
}

// stop_at_frame returns right after each P payload and each V, and nowhere else.
TEST(ConsoleGraphics, StopAtFrame) {
  const std::string stream =
      "ab" APC "W0;2:xy" APC "P3;2:123456" "cd" APC "V:" APC "P300;1:zzz" "ef" APC "V:";
  const std::size_t p_end = stream.find("cd" APC);  // the key holds "cd" too
  // The first V ends where the P300 header begins. That P is out of range and its payload is
  // skipped, so it must not add a stop, and neither must the W.
  const std::size_t v_end = stream.find(APC "P300");
  const std::vector<std::size_t> expected_stops = {p_end, v_end, stream.size()};

  // Whole writes, resumed after each stop.
  {
    Fresh f;
    std::vector<std::size_t> stops;
    std::size_t pos = 0;
    // Ends only if each write takes at least one byte; a paced write that returned 0 would hang
    // the test here.
    while (pos < stream.size()) {
      pos += f.con.Write(reinterpret_cast<const std::uint8_t*>(stream.data()) + pos,
                         stream.size() - pos, true);
      stops.push_back(pos);
    }
    EXPECT_EQ(stops, expected_stops);
    // Pacing may change only when bytes are taken, never the result, so an unpaced run of the same
    // stream must give the same state.
    Fresh ref;
    Feed(ref.con, stream);
    EXPECT_TRUE(SameState(f.s, ref.s));
  }
  // Split at every byte boundary: the stops come at the same places in the stream.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    Fresh f;
    std::vector<std::size_t> stops;
    std::size_t pos = 0;
    while (pos < stream.size()) {
      // Until the cut is reached each write ends there, even after an earlier stop, so the
      // boundary under test is always a real end of a write.
      const std::size_t limit = pos < cut ? cut : stream.size();
      const std::size_t n = f.con.Write(reinterpret_cast<const std::uint8_t*>(stream.data()) + pos,
                                        limit - pos, true);
      pos += n;
      // A stop on the last byte of a write is told by the flag, not by the count.
      if (f.con.stopped_at_frame()) stops.push_back(pos);
    }
    // Also fails if the flag outlives its write: a write that merely ran up to the cut would then
    // be listed as a stop.
    EXPECT_EQ(stops, expected_stops) << "cut at " << cut;
  }
}

// A mixed stream cut in two at every byte boundary gives the same screen.
TEST(ConsoleGraphics, SplitAtEveryBoundary) {
  // Holds what is hardest to split: payloads made of ESC and colon bytes, pixel data that looks
  // like a clear-screen, a header with a bad letter, a key cut short and a header with no key.
  // Were any payload byte taken for a sequence, the screens would part.
  const std::string stream = "hi" ESC "[1;31m" APC "P7;2:\x1b\x1b\x1b\x3a\x3a\x3a" ESC "[3;4H" APC
                             "W100;5:\x1b[2Jx" APC "V:" ESC "[=7l" + Rep('w', 85) + ESC "[6n" APC
                             "S:" ESC "[44;7mq" APC "Px" ESC "[s\t\b\r\n" ESC "[u" ESC "[K" ESC
                             "_0123W9;9:" ESC "_W0;999999:ok";
  Fresh ref;
  Feed(ref.con, stream);
  const std::string reply = ref.con.TakeReply();
  // Wrap is off when the 85 w's start at row 3, column 4, so they pile up in column 80 and the
  // report says 3;80.
  ASSERT_EQ(reply, ESC "[3;80R");
  // The first and last cuts make one of the two writes empty, which must change nothing.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    Fresh f;
    Feed(f.con, stream.substr(0, cut));
    Feed(f.con, stream.substr(cut));
    EXPECT_TRUE(SameState(f.s, ref.s)) << "cut at " << cut;
    // The request itself is cut in some rounds; it must still be answered exactly once.
    EXPECT_EQ(f.con.TakeReply(), reply) << "cut at " << cut;
  }
}

}  // namespace
