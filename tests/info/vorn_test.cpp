// vorn run as a process with its keys waiting on a pipe: the pages it writes (raw CP437 with
// VGATERM=1), split at the screen clears, against the layout rules, and the keys it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/info/vorn_output.h"

namespace {

using vorntest::Pages;
using vorntest::RunVorn;

const std::string kPrompt = "VORN a KEY for MORE";
constexpr int kWidth = 68;

// CP437 frame characters.
constexpr char kH = '\xC4', kV = '\xB3', kTL = '\xDA', kTR = '\xBF', kBL = '\xC0', kBR = '\xD9',
               kDL = '\xC3', kDR = '\xB4', kTeeDown = '\xC2', kTeeUp = '\xC1', kBlock = '\xDB';

// Column c (counted from 1) of a line.
char Col(const std::string& line, int c) { return c <= static_cast<int>(line.size()) ? line[c - 1] : '\0'; }

bool AllOf(const std::string& line, int first, int last, char c) {
  for (int i = first; i <= last; ++i) {
    if (Col(line, i) != c) return false;
  }
  return true;
}

// A border's title: columns 8 to 67 less the run of "─" that ends them.
std::string Title(const std::string& line) {
  std::string inner = line.substr(7, 60);
  return inner.substr(0, inner.find_last_not_of(kH) + 1);
}

// One letter per line, from what the line is:
//   L logo row   b 68 blanks   n the name from column 26   p the prompt   s " "   e ""
//   T top  B bottom  D divider  r row      t u c: page 1's top, bottom and row with the inner line
char Kind(const std::string& line) {
  if (line == kPrompt) return 'p';
  if (line == " ") return 's';
  if (line.empty()) return 'e';
  if (static_cast<int>(line.size()) != kWidth) return '?';
  if (AllOf(line, 1, kWidth, ' ')) return 'b';
  if (line.find_first_not_of(std::string(" ") + kBlock) == std::string::npos) return 'L';
  if (AllOf(line, 1, 25, ' ') && Col(line, 26) != ' ') return 'n';
  if (!AllOf(line, 1, 5, ' ')) return '?';
  const char left = Col(line, 6), right = Col(line, 68);
  const bool split_line = Col(line, 36) == kTeeDown || Col(line, 36) == kTeeUp;
  if (left == kTL && right == kTR && Col(line, 7) == kH) {
    if (split_line) return AllOf(line, 7, 35, kH) && AllOf(line, 37, 67, kH) ? 't' : '?';
    return Col(line, 8) == kH ? (AllOf(line, 7, 67, kH) ? 'T' : '?') : 'T';
  }
  if (left == kBL && right == kBR) {
    if (split_line) return AllOf(line, 7, 35, kH) && AllOf(line, 37, 67, kH) ? 'u' : '?';
    return AllOf(line, 7, 67, kH) ? 'B' : '?';
  }
  if (left == kDL && right == kDR && Col(line, 7) == kH) return 'D';
  if (left == kV && right == kV) return Col(line, 36) == kV && Col(line, 7) == ' ' ? 'c' : 'r';
  return '?';
}

std::string Kinds(const std::vector<std::string>& page) {
  std::string kinds;
  for (const std::string& line : page) kinds += Kind(line);
  return kinds;
}

std::vector<std::string> Titles(const std::vector<std::string>& page) {
  std::vector<std::string> titles;
  for (const std::string& line : page) {
    char k = Kind(line);
    if ((k == 'T' || k == 'D') && Col(line, 8) != kH) titles.push_back(Title(line));
  }
  return titles;
}

// The inside of a row from column `from`, without the blanks that pad it.
std::string Cell(const std::string& line, int from, int to = 67) {
  std::string s = line.substr(from - 1, to - from + 1);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(Vorn, PagesFollowTheLayout) {
  support::Result r = RunVorn("abcdeZ");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  std::string before;
  auto pages = Pages(r.out, &before);
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_EQ(before, "") << "text before the first page";

  struct PageRule {
    std::string kinds;  // one letter per line, see Kind()
    std::vector<std::string> titles;
  };
  const PageRule rules[] = {
      {"LLLLLLbnbtccccubp", {}},
      {"TrrDrDrDrrBsp", {"Chairmen", "Executive\xC4" "Council", "Members"}},
      {"TrDrDrrrrrDrrDrrrrrrBep", {"World-HeadQuarter", "Regional-HeadQuarters", "Member-Boards", "Distro-Sites"}},
      {"TrrrrrrrrrrBp", {"VORN-Statements"}},
      {"TrrrrrrrrBp", {"Other-Info"}},
      {"TrrrrrrrB", {"Greetingz"}},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(Kinds(pages[i]), rules[i].kinds);
    EXPECT_EQ(Titles(pages[i]), rules[i].titles);
  }

  // Page 1: the fact box's cells, labels from columns 8 and 37.
  const auto& facts = pages[0];
  ASSERT_EQ(facts.size(), 17u);
  const std::string left_labels[] = {"Software:", "Supplier:", "Coder   :", "Packager:"};
  const std::string right_labels[] = {"Type        :", "Dox         :", "Video/Audio :", "Release Date:"};
  for (int row = 0; row < 4; ++row) {
    const std::string& line = facts[10 + row];
    EXPECT_EQ(Cell(line, 8, 35).substr(0, 10), left_labels[row] + " ") << line;
    EXPECT_EQ(Cell(line, 37).substr(0, 14), right_labels[row] + " ") << line;
    EXPECT_NE(Col(line, 8 + 10), ' ') << "a value after the label: " << line;
  }
  EXPECT_EQ(Cell(facts[11], 8, 35), "Supplier: VORN MEMBERS");
  EXPECT_EQ(Cell(facts[10], 37), "Type        : VORN ART/MUSIC");
  EXPECT_EQ(Cell(facts[11], 37), "Dox         : RUN GALVERO.EXE");
  EXPECT_EQ(Cell(facts[12], 37), "Video/Audio : ANSi/VGA/All SND");

  // Fixed rows and where they begin.
  EXPECT_EQ(Cell(pages[1][1], 7), "Members:");
  EXPECT_EQ(Cell(pages[1][2], 7), "");
  EXPECT_EQ(Cell(pages[2][1], 7), " Bulletin Board Systems:");
  EXPECT_EQ(Cell(pages[2][3], 7), " For VORN members only!");
  EXPECT_EQ(Cell(pages[5][1], 7), " Greetings from VORN go out to:");
  EXPECT_EQ(Cell(pages[5][2], 7), "");

  // Board rows: the name from column 8, the contact field from column 38, then the operator.
  const auto& boards = pages[2];
  for (int line : {5, 6, 7, 8, 9, 11, 12, 14, 15, 16, 17, 18, 19}) {
    const std::string& row = boards[line];
    SCOPED_TRACE(row);
    EXPECT_EQ(Col(row, 7), ' ');
    EXPECT_NE(Col(row, 8), ' ');
    EXPECT_EQ(Col(row, 37), ' ');
    EXPECT_NE(Col(row, 38), ' ');
    std::string after_contact = Cell(row, 38);
    EXPECT_NE(after_contact.find(' '), std::string::npos) << "an operator after the contact field";
  }
}

TEST(Vorn, KeysArePassedAsTheKeyboardBufferWould) {
  struct Case {
    std::string name, keys, unread;
  };
  const Case cases[] = {
      // One key per prompt; the key that ends the last page stays in the buffer.
      {"plain keys", "abcdeZ", "Z"},
      {"escape and enter", "\x1b\r \t\x08" "5", "5"},
      // A key without a character passes two pages: its 0, then its scan code.
      {"cursor key at page 1", std::string("\0H", 2) + "abcZ", "Z"},
      {"function keys at pages 1 and 3", std::string("\0;", 2) + std::string("\0<", 2) + "aZ", "Z"},
      // At page 5 its scan code is pending in the reader: the last page ends at once and
      // leaves nothing in the buffer.
      {"cursor key at page 5", std::string("abcd\0P", 6), ""},
      // Waiting at the last page does not take a key, whole or half.
      {"cursor key at the last page", std::string("abcde\0H", 7), std::string("\0H", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Result r = RunVorn(c.keys);
    ASSERT_FALSE(r.timed_out) << "vorn still waited for a key";
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Pages(r.out).size(), 6u);
    EXPECT_EQ(r.unread, c.unread);
  }
}

TEST(Vorn, WaitsAtTheLastPageUntilAKeyComes) {
  // Five keys pass five prompts; with nothing left, the last page must keep waiting.
  support::Process vorn(
      {.argv = {VORN_EXE}, .env = {"VGATERM=1"}, .clean_env = true, .input = "abcde"});
  ASSERT_TRUE(vorn.ReadUntil("Greetingz", 10000));
  const support::Result& r = vorn.Wait(300);
  EXPECT_TRUE(r.timed_out) << "ended without a key";
  EXPECT_EQ(Pages(r.out).size(), 6u);
}

TEST(Vorn, RunsInAnOrdinaryTerminal) {
  // Outside vgaterm the same pages arrive as UTF-8.
  support::Result r = RunVorn("abcdeZ", false);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\u2588\u2588"), std::string::npos) << "the logo's blocks";
  EXPECT_NE(r.out.find("\u250C\u2500Greetingz\u2500"), std::string::npos);
  EXPECT_NE(r.out.find(kPrompt), std::string::npos);
  EXPECT_EQ(r.out.find('\xDA'), std::string::npos) << "no raw CP437 frame byte";
  // A terminal does not home the cursor on a clear as the DOS console does: each page must
  // still start at the top.
  ASSERT_NE(r.out.find("\x1b[2J"), std::string::npos);
  for (std::size_t at = r.out.find("\x1b[2J"); at != std::string::npos; at = r.out.find("\x1b[2J", at + 1)) {
    EXPECT_EQ(r.out.substr(at, 7), "\x1b[2J\x1b[H");
  }
}

}  // namespace
