// vorn on vgaterm's headless screen, started by a stand-in for the menu program: each page's
// text dump is exactly the page vorn writes (top left, nothing scrolled), a cursor key passes
// two pages, and the key that ends the last page is the stand-in's next key.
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

// The 25 rows a page leaves on a cleared 80x25 screen.
std::string ExpectedScreen(const std::vector<std::string>& page) {
  std::string screen;
  for (std::size_t row = 0; row < 25; ++row) {
    std::string line = row < page.size() ? page[row] : "";
    screen += ToUtf8(line) + std::string(80 - line.size(), ' ') + "\n";
  }
  return screen;
}

TEST(VornScreen, PagesKeysAndTheKeyLeftForTheMenu) {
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
  // The stand-in holds its picture mode until a key; vorn has started when text mode is back.
  // A key has been taken when the screen has been still for a second after it.
  std::string script = "mode 19 10\nkey x\nmode 3 10\n";
  for (const Step& s : steps) {
    script += "quiet 1 10\n";
    script += "text " + dir / ("page" + std::to_string(s.page) + ".txt") + "\n";
    script += "key " + s.key + "\n";
  }
  support::Headless h;
  h.vgaterm = VGATERM_EXE;
  h.program = {PROG_NEXT_KEY_EXE, VORN_EXE};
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
    EXPECT_EQ(dir.Read("page" + std::to_string(s.page) + ".txt"), ExpectedScreen(pages[s.page - 1]));
  }
  // Page 6 stays on the screen with the stand-in's line under it: '7' is 55.
  std::vector<std::string> last = pages[5];
  last.push_back("next key 55");
  EXPECT_EQ(r.text, ExpectedScreen(last));
}

}  // namespace
