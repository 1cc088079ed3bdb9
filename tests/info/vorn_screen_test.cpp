// vorn on vgaterm's headless screen, started by a stand-in for the menu program: each page's
// text dump is exactly the page vorn writes (top left, nothing scrolled), a cursor key passes
// two pages, and the key that ends the last page is the stand-in's next key. The same in a
// 40-column mode the stand-in set through the platform: vorn keeps it, and its lines wrap at
// column 40.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/info/vorn_output.h"
#include "tests/support/files.h"
#include "tests/support/vgaterm.h"

namespace {

// The CP437 bytes the pages use, as the text dump shows them.
std::string ToUtf8(const std::string& cp437) {
  static const std::map<unsigned char, std::string> kGlyphs = {
      {0xC4, "\u2500"}, {0xB3, "\u2502"}, {0xDA, "\u250C"}, {0xBF, "\u2510"},
      {0xC0, "\u2514"}, {0xD9, "\u2518"}, {0xC3, "\u251C"}, {0xB4, "\u2524"},
      {0xC2, "\u252C"}, {0xC1, "\u2534"}, {0xDB, "\u2588"},
  };
  std::string out;
  for (unsigned char c : cp437) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      auto it = kGlyphs.find(c);
      out += it != kGlyphs.end() ? it->second : "<?>";
    }
  }
  return out;
}

// The 25 rows a page leaves on a cleared screen of `cols` columns: each line, ended by CR LF,
// wraps at the last column (one that fills its last row exactly has moved on to the next row
// before its line end), and what passes the bottom row has scrolled away.
std::string ExpectedScreen(const std::vector<std::string>& page, std::size_t cols = 80) {
  std::vector<std::string> rows;
  for (const std::string& line : page) {
    for (std::size_t at = 0; at == 0 || at < line.size(); at += cols) {
      rows.push_back(line.substr(at, cols));
    }
    if (!line.empty() && line.size() % cols == 0) rows.emplace_back();
  }
  rows.emplace_back();  // where the last line end leaves the cursor
  if (rows.size() > 25) rows.erase(rows.begin(), rows.end() - 25);
  rows.resize(25);
  std::string screen;
  for (const std::string& row : rows) {
    screen += ToUtf8(row) + std::string(cols - row.size(), ' ') + "\n";
  }
  return screen;
}

void PagesInMode(int mode) {
  support::ScratchDir dir("vorn-screen");
  // The pages as vorn writes them, to compare the screen with.
  support::Result direct = vorntest::RunVorn("abcdeZ");
  auto pages = vorntest::Pages(direct.out);
  ASSERT_EQ(pages.size(), 6u);

  // Pages 1, 2, 3; a cursor key (its 0 and its scan code) passes 3 and 4; page 5, page 6; the
  // key 7 ends vorn and is read by the stand-in.
  struct Step {
    int page;         // shown before the key, counted from 1
    std::string key;  // as the script names it
  };
  const Step steps[] = {{1, "a"}, {2, "b"}, {3, "down"}, {5, "c"}, {6, "7"}};
  // The stand-in holds its picture mode until a key; vorn has started when text mode is back
  // (mode 3 as vorn's start sets it, or the one the stand-in set). A key has been taken when the
  // screen has been still for a second after it.
  const std::size_t cols = mode == 1 ? 40 : 80;
  std::string script = "mode 19 10\nkey x\nmode " + std::to_string(mode) + " 10\n";
  for (const Step& s : steps) {
    script += "quiet 1 10\n";
    script += "text " + dir / ("page" + std::to_string(s.page) + ".txt") + "\n";
    script += "key " + s.key + "\n";
  }
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {PROG_NEXT_KEY_EXE, VORN_EXE};
  if (mode != 3) h.program.push_back(std::to_string(mode));
  h.script = script;
  h.script_file = dir / "script";
  h.text = dir / "end.txt";
  h.run.env = {"PATH=/usr/bin:/bin"};
  h.run.clean_env = true;
  const support::HeadlessResult r = support::RunHeadless(h);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);

  for (const Step& s : steps) {
    SCOPED_TRACE("page " + std::to_string(s.page));
    EXPECT_EQ(dir.Read("page" + std::to_string(s.page) + ".txt"),
              ExpectedScreen(pages[s.page - 1], cols));
  }
  // Page 6 stays on the screen with the stand-in's line under it: '7' is 55.
  std::vector<std::string> last = pages[5];
  last.push_back("next key 55");
  EXPECT_EQ(r.text, ExpectedScreen(last, cols));
}

TEST(VornScreen, PagesKeysAndTheKeyLeftForTheMenu) {
  for (int mode : {3, 1}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    PagesInMode(mode);
  }
}

}  // namespace
