// vgaterm's terminal output in a real terminal: tmux runs it detached, capture-pane reads what
// it drew (colours included), and the pane's terminal settings are compared before and after.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/sound.h"
#include "pc/terminal/termout.h"
#include "tests/support/files.h"
#include "tests/support/pattern.h"
#include "tests/support/png.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/vgaterm.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using support::ReadFile;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// One tmux server of the test's own, one pane running `command` in a scratch folder.
class Tmux {
 public:
  Tmux(int cols, int rows, const std::string& command)
      : socket_("termout-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial_)) {
    // Inside the pane: settings before, the command, its exit code, settings after.
    const std::string script = "cd " + Quote(dir_.path()) +
                               " && stty -g > before && " + command +
                               "; echo $? > exit_code; stty -g > after; sleep 60";
    const std::string env =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u COMSPEC -u COLORTERM SDL_AUDIODRIVER=dummy ";
    Tmux_({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y",
           std::to_string(rows), env + "sh -c " + Quote(script)});
  }
  ~Tmux() { Tmux_({"kill-server"}); }

  std::string Capture(bool colours) {
    if (colours) return Tmux_({"capture-pane", "-p", "-e", "-N"});
    return Tmux_({"capture-pane", "-p"});
  }
  std::string Display(const std::string& format) {
    std::string s = Tmux_({"display", "-p", format});
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void Keys(const std::string& key) { Tmux_({"send-keys", key}); }
  void Resize(int cols, int rows) {
    Tmux_({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  }
  const std::string& dir() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.Read(name); }

  // Waits until `done` holds, at most `limit`.
  template <typename F>
  bool WaitFor(F done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(30ms);
    }
    return done();
  }
  bool Ended() { return WaitFor([&] { return !File("after").empty(); }); }

 private:
  std::string Tmux_(std::vector<std::string> args) {
    args.insert(args.begin(), {TMUX_EXE, "-L", socket_});
    return support::Run({.argv = args}).out;
  }
  static inline int serial_ = 0;
  support::ScratchDir dir_{"termout"};
  std::string socket_;
};

// The pane as cells: character and 24-bit colours, from capture-pane -e's SGR sequences.
struct PaneCell {
  std::string ch;
  std::uint32_t fg = ~0u, bg = ~0u;  // ~0: the default colour
};
std::vector<std::vector<PaneCell>> ParsePane(const std::string& text) {
  std::vector<std::vector<PaneCell>> rows(1);
  std::uint32_t fg = ~0u, bg = ~0u;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t end = text.find_first_of("ABCDEFGHJKmsu", i + 2);
      std::vector<int> p;
      std::stringstream ss(text.substr(i + 2, end - i - 2));
      for (std::string n; std::getline(ss, n, ';');) p.push_back(n.empty() ? 0 : std::stoi(n));
      if (p.empty()) p.push_back(0);
      if (text[end] == 'm') {
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) fg = bg = ~0u;
          else if (p[k] == 39) fg = ~0u;
          else if (p[k] == 49) bg = ~0u;
          else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            const std::uint32_t rgb = (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4];
            (p[k] == 38 ? fg : bg) = rgb;
            k += 4;
          }
        }
      }
      i = end + 1;
    } else {
      std::size_t len = 1;
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0xF0) len = 4;
      else if (b >= 0xE0) len = 3;
      else if (b >= 0xC0) len = 2;
      rows.back().push_back(PaneCell{text.substr(i, len), fg, bg});
      i += len;
    }
  }
  return rows;
}

std::uint32_t PatternRgb(int index) {
  std::uint8_t rgb[3];
  support::pattern::Entry(index, rgb);
  return (vga::Expand6(rgb[0]) << 16) | (vga::Expand6(rgb[1]) << 8) | vga::Expand6(rgb[2]);
}

const std::string kVgaterm = VGATERM_EXE;
const std::string kDraw = PROG_DRAW_EXE;
const std::string kVorn = VORN_EXE;
const std::string kGalvero = GALVERO_EXE;
const std::string kPack = DEMO_PACK_DIR;

// A screen's lines, each without its trailing blanks, without the blank lines at the end.
std::string RstripLines(const std::string& text) {
  std::stringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  while (out.size() > 1 && out.substr(out.size() - 2) == "\n\n") out.pop_back();
  return out;
}

const std::string kMarkAbove = "\xe2\x96\xb2", kMarkBelow = "\xe2\x96\xbc";  // ▲ ▼

// What a terminal of `rows` rows shows of a text screen (25 UTF-8 lines) from row `first` on:
// those rows, the top one marked on the 80th column when rows are hidden above, the bottom one
// when below, as RstripLines gives them.
std::string Window(const std::string& text, int first, int rows) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  lines.resize(25);
  auto mark = [](std::string& line, const std::string& glyph) {
    // The 80th character, counted in UTF-8 lead bytes, blanks added to reach it.
    int chars = 0;
    std::size_t at = 0;
    for (; at < line.size(); ++at) {
      if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
      if (chars++ == 79) break;
    }
    if (chars <= 79) {
      line.append(static_cast<std::size_t>(79 - chars), ' ');
      line += glyph;
      return;
    }
    std::size_t end = at + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
    line.replace(at, end - at, glyph);
  };
  std::vector<std::string> shown(lines.begin() + first, lines.begin() + first + rows);
  if (first > 0) mark(shown.front(), kMarkAbove);
  if (first + rows < 25) mark(shown.back(), kMarkBelow);
  std::string out;
  for (const std::string& line : shown) out += line + "\n";
  return RstripLines(out);
}

bool PaneShowsPicture(Tmux& t) {
  return t.Capture(false).find("\xe2\x96\x80") != std::string::npos;
}

// The pane with colours once a picture has stood unchanged for 300 ms: no frame half drawn.
std::string StillPicture(Tmux& t) {
  std::string last, now;
  t.WaitFor([&] {
    now = t.Capture(true);
    const bool still = now == last && now.find("\xe2\x96\x80") != std::string::npos;
    if (!still) {
      last = now;
      std::this_thread::sleep_for(300ms);
    }
    return still;
  }, 20s);
  return now == last ? now : std::string();
}

// Pillow's area average of `picture` (any image file) at w x h pixels, as 0xRRGGBB, rows top
// down: the independent reckoning of what each half-cell should show. Empty when it failed.
std::vector<std::uint32_t> PillowAreaAverage(const std::string& picture, int w, int h,
                                             const std::string& scratch) {
  const std::string out = scratch + "/average.rgb";
  const support::Result r = support::Run(
      {.argv = {PYTHON3_EXE, AREA_AVERAGE, picture, std::to_string(w), std::to_string(h), out}},
      60000);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::uint8_t> bytes = support::ReadBytes(out);
  std::vector<std::uint32_t> rgb;
  if (bytes.size() != static_cast<std::size_t>(w) * h * 3) return rgb;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    rgb.push_back(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
  }
  return rgb;
}

// Within one step in each of red, green and blue: Pillow's floating-point means and vgaterm's
// whole-number ones may round a half apart.
bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

// Every half-cell of the picture in the pane against `want` (the placement's w x h pixels): the
// upper half the foreground of a ▀, the lower the background; a blank shows both as its
// background. An empty string when all match, else the first that does not.
std::string CompareHalfCells(const std::vector<std::vector<PaneCell>>& pane,
                             const vgaterm::term::Placement& place,
                             const std::vector<std::uint32_t>& want) {
  const int w = place.cols;
  if (want.size() != static_cast<std::size_t>(w) * place.rows * 2) return "no reference";
  auto hex = [](std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06x", v);
    return std::string(buf);
  };
  for (int r = 0; r < place.rows; ++r) {
    if (static_cast<int>(pane.size()) <= place.row + r) return "the pane is short";
    const auto& row = pane[place.row + r];
    if (static_cast<int>(row.size()) < place.col + w) return "a row is short";
    for (int c = 0; c < w; ++c) {
      const PaneCell& cell = row[place.col + c];
      const std::uint32_t top = want[2 * r * w + c], bottom = want[(2 * r + 1) * w + c];
      const std::string at = "cell " + std::to_string(r) + "," + std::to_string(c) + ": ";
      if (cell.ch == "\xe2\x96\x80") {
        if (!Near(cell.fg, top)) return at + "upper " + hex(cell.fg) + ", Pillow " + hex(top);
      } else if (cell.ch != " ") {
        return at + "neither a half-block nor a blank";
      } else if (!Near(cell.bg, top)) {
        return at + "blank " + hex(cell.bg) + ", Pillow's upper " + hex(top);
      }
      if (!Near(cell.bg, bottom)) return at + "lower " + hex(cell.bg) + ", Pillow " + hex(bottom);
    }
  }
  return "";
}

TEST(TermTmux, PictureInHalfBlocksShowsThePicturesAreaMeans) {
  constexpr int kCols = 120, kRows = 40;
  Tmux t(kCols, kRows, Quote(kVgaterm) + " -- " + Quote(kDraw));
  // The picture prog_draw draws, as a PPM for Pillow.
  std::string ppm = "P6\n320 200\n255\n";
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint32_t rgb = PatternRgb(support::pattern::Pixel(x, y));
      for (int shift : {16, 8, 0}) ppm += static_cast<char>((rgb >> shift) & 0xFF);
    }
  }
  ASSERT_TRUE(support::WriteFile(t.dir() + "/pattern.ppm", ppm));
  const auto place = vgaterm::term::PlacePicture(vgaterm::term::Size{kCols, kRows},
                                                 vgaterm::term::Graphics::kBlocks);
  const std::vector<std::uint32_t> want =
      PillowAreaAverage(t.dir() + "/pattern.ppm", place.cols, place.rows * 2, t.dir());
  ASSERT_FALSE(want.empty());
  const std::string shown = StillPicture(t);
  ASSERT_FALSE(shown.empty()) << t.Capture(false);
  EXPECT_EQ(CompareHalfCells(ParsePane(shown), place, want), "");
  t.Keys("Up");  // the program's key: it goes back to text mode and ends
  ASSERT_TRUE(t.Ended());
  EXPECT_EQ(t.File("exit_code"), "0\n");
}

// galvero run by headless vgaterm in the copy of the demo pack in `dir` (dir/pack), driven by
// `script`; its exit code.
int GalveroHeadless(const support::ScratchDir& dir, const std::string& script) {
  support::Headless headless;
  headless.vgaterm = kVgaterm;
  headless.program = {kGalvero};
  headless.script = script;
  headless.script_file = dir / "script";
  headless.run.cwd = dir / "pack";
  headless.run.env = {"SDL_AUDIODRIVER=dummy"};
  headless.run.unset = {"COMSPEC"};
  headless.run.quiet = true;
  return support::RunHeadless(headless).exit_code;
}

// The demo pack's main menu after its fade-in, against Pillow's area average of the picture
// headless vgaterm shoots at the same point: at 80x25 the menu's 8-pixel text is under two
// half-cells a letter, legible only as the mean of each half-cell's pixels.
TEST(TermTmux, DemoPackMainMenuInHalfBlocksIsItsAreaAverage) {
  support::ScratchDir dir("termout-menu");
  fs::copy(kPack, dir / "pack", fs::copy_options::recursive);
  ASSERT_EQ(GalveroHeadless(dir, "mode 19 10\nkey esc\nwait 1\nquiet 0.5 10\nshot " +
                                      dir / "menu.png" +
                                      "\nkey 5\nmode 19 10\nquiet 0.3 10\nkey esc\n"),
            0);
  support::Image shot;
  ASSERT_TRUE(support::ReadPng(dir / "menu.png", shot));
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 200);

  for (const vgaterm::term::Size size : {vgaterm::term::Size{80, 25}, {160, 50}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    const auto place = vgaterm::term::PlacePicture(size, vgaterm::term::Graphics::kBlocks);
    const std::vector<std::uint32_t> want =
        PillowAreaAverage(dir / "menu.png", place.cols, place.rows * 2, dir.path());
    ASSERT_FALSE(want.empty());
    const int coloured = static_cast<int>(
        std::count_if(want.begin(), want.end(), [](std::uint32_t c) { return c != 0; }));
    EXPECT_GT(coloured, static_cast<int>(want.size()) / 2) << "a picture, not a black screen";

    Tmux t(size.cols, size.rows, "(cd " + Quote(dir / "pack") + " && " + Quote(kVgaterm) +
                                     " -- " + Quote(kGalvero) + ")");
    ASSERT_TRUE(t.WaitFor([&] { return PaneShowsPicture(t); })) << t.Capture(false);
    t.Keys("Escape");
    const std::string shown = StillPicture(t);  // the fade is over
    ASSERT_FALSE(shown.empty()) << t.Capture(false);
    EXPECT_EQ(CompareHalfCells(ParsePane(shown), place, want), "");
    t.Keys("5");  // the closing picture, which a key ends once it has faded in
    ASSERT_TRUE(t.WaitFor([&] {
      t.Keys("Escape");
      return t.WaitFor([&] { return support::Exists(t.dir() + "/exit_code"); }, 1s);
    }, 15s));
    ASSERT_TRUE(t.Ended());
    EXPECT_EQ(t.File("exit_code"), "0\n");
  }
}

TEST(TermTmux, InfoPagesAsText) {
  // The pages as headless vgaterm keeps them, then the same in the terminal, key by key.
  support::ScratchDir dir("termout-pages");
  support::Headless h;
  h.vgaterm = kVgaterm;
  h.program = {kVorn};
  constexpr int kPages = 6;
  for (int p = 1; p <= kPages; ++p) {
    h.script += "quiet 0.3\ntext p" + std::to_string(p) + ".txt\nkey x\n";
  }
  h.script_file = "script";
  h.run.cwd = dir.path();
  const support::HeadlessResult headless = support::RunHeadless(h);
  ASSERT_EQ(headless.exit_code, 0) << headless.err;

  Tmux t(80, 25, Quote(kVgaterm) + " --output terminal -- " + Quote(kVorn));
  for (int p = 1; p <= kPages; ++p) {
    const std::string want = RstripLines(dir.Read("p" + std::to_string(p) + ".txt"));
    ASSERT_GT(want.size(), 100u);
    std::string got;
    const bool same = t.WaitFor([&] { return (got = RstripLines(t.Capture(false))) == want; });
    ASSERT_TRUE(same) << "page " << p << "\nwanted:\n" << want << "\ngot:\n" << got;
    t.Keys("x");
  }
  ASSERT_TRUE(t.Ended());
  EXPECT_EQ(t.File("exit_code"), "0\n");
}

// vorn's first page in 24 rows: its rows 1 to 24, the empty 25th hidden and marked, the cursor
// under the prompt; resized to 25 rows it is the page as it is; to 12, the prompt's row and the
// 11 above, rows hidden above and below; to 79 columns, too narrow, one line; back to 24, the
// window again.
TEST(TermTmux, InfoPageInFewerRowsAndResized) {
  support::ScratchDir dir("termout-rows");
  support::Headless h;
  h.vgaterm = kVgaterm;
  h.program = {kVorn};
  h.script = "quiet 0.3\ntext p1.txt\nkey x x x x x x\n";
  h.script_file = "script";
  h.run.cwd = dir.path();
  const support::HeadlessResult headless = support::RunHeadless(h);
  ASSERT_EQ(headless.exit_code, 0) << headless.err;
  const std::string page = dir.Read("p1.txt");
  ASSERT_NE(page.find("VORN a KEY for MORE"), std::string::npos);

  Tmux t(80, 24, Quote(kVgaterm) + " --output terminal -- " + Quote(kVorn));
  auto shows = [&](const std::string& want) {
    std::string got;
    const bool same = t.WaitFor([&] { return (got = RstripLines(t.Capture(false))) == want; });
    EXPECT_TRUE(same) << "wanted:\n" << want << "\ngot:\n" << got;
    return same;
  };
  ASSERT_TRUE(shows(Window(page, 0, 24)));
  EXPECT_EQ(t.Display("#{cursor_x} #{cursor_y}"), "0 17");
  const auto pane = ParsePane(t.Capture(true));
  ASSERT_GE(pane.size(), 24u);
  ASSERT_EQ(pane[23].size(), 80u);
  EXPECT_EQ(pane[23][79].ch, kMarkBelow);
  EXPECT_EQ(pane[23][79].fg, 0x000000u) << "black on grey";
  EXPECT_EQ(pane[23][79].bg, 0xAAAAAAu);

  t.Resize(80, 25);
  EXPECT_TRUE(shows(RstripLines(page)));
  t.Resize(80, 12);
  EXPECT_TRUE(shows(Window(page, 6, 12)));
  EXPECT_EQ(t.Display("#{cursor_x} #{cursor_y}"), "0 11");
  t.Resize(79, 24);
  EXPECT_TRUE(shows("vgaterm needs at least 80x2 cells (this is 79x24)\n"));
  t.Resize(80, 24);
  EXPECT_TRUE(shows(Window(page, 0, 24)));
  for (int p = 1; p <= 6; ++p) t.Keys("x");
  ASSERT_TRUE(t.Ended());
  EXPECT_EQ(t.File("exit_code"), "0\n");
}

// The art viewer, then scrolled three lines: in 25 rows the screen as headless vgaterm keeps it;
// in 24 the cursor's row, the last, and the 23 above it, the art's first line hidden and marked.
TEST(TermTmux, ArtViewerScrolledInFewerRows) {
  support::ScratchDir dir("termout-art");
  fs::copy(kPack, dir / "pack", fs::copy_options::recursive);
  const std::string script = "mode 19 10\nkey esc\nwait 1\nquiet 0.5 10\nkey 1\nwait 0.5\n"
                             "quiet 0.5 10\nkey 1\nmode 3 10\nquiet 0.5 10\ntext " +
                             dir / "top.txt" + "\nkey down down down\nquiet 0.5 10\ntext " +
                             dir / "art.txt" + "\nkey esc\nmode 19 10\nquiet 0.5 10\nkey 3\n" +
                             "wait 0.5\nquiet 0.5 10\nkey 5 esc\n";
  ASSERT_EQ(GalveroHeadless(dir, script), 0);
  const std::string top = dir.Read("top.txt"), art = dir.Read("art.txt");
  ASSERT_GT(RstripLines(art).size(), 500u) << art;
  ASSERT_NE(top, art);

  for (int rows : {25, 24}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Tmux t(80, rows, "(cd " + Quote(dir / "pack") + " && " + Quote(kVgaterm) + " -- " +
                         Quote(kGalvero) + ")");
    ASSERT_TRUE(t.WaitFor([&] { return PaneShowsPicture(t); })) << t.Capture(false);
    t.Keys("Escape");
    ASSERT_FALSE(StillPicture(t).empty()) << "no main menu: " << t.Capture(false);
    t.Keys("1");
    ASSERT_FALSE(StillPicture(t).empty()) << "no art menu: " << t.Capture(false);
    auto shows = [&](const std::string& screen) {
      const std::string want = rows == 25 ? RstripLines(screen) : Window(screen, 1, 24);
      std::string got;
      const bool same =
          t.WaitFor([&] { return (got = RstripLines(t.Capture(false))) == want; }, 20s);
      EXPECT_TRUE(same) << "wanted:\n" << want << "\ngot:\n" << got;
      return same;
    };
    t.Keys("1");
    ASSERT_TRUE(shows(top));
    for (int i = 0; i < 3; ++i) t.Keys("Down");
    ASSERT_TRUE(shows(art));
    EXPECT_EQ(t.Display("#{cursor_x} #{cursor_y}"), "0 " + std::to_string(rows - 1));
    t.Keys("Escape");
    ASSERT_FALSE(StillPicture(t).empty()) << "no art menu: " << t.Capture(false);
    t.Keys("3");
    ASSERT_FALSE(StillPicture(t).empty()) << "no main menu: " << t.Capture(false);
    t.Keys("5");
    ASSERT_TRUE(t.WaitFor([&] {
      t.Keys("Escape");
      return t.WaitFor([&] { return support::Exists(t.dir() + "/exit_code"); }, 1s);
    }, 15s));
    ASSERT_TRUE(t.Ended());
    EXPECT_EQ(t.File("exit_code"), "0\n");
  }
}

// dmp's screen, its cursor parked in the bottom right corner: in 25 rows all of it; in 24 rows 2
// to 25, the header hidden and marked, the keys' line at the bottom.
TEST(TermTmux, PlayerScreenInFewerRows) {
  const std::string keys = "  Space pause   Left/Right order   PgUp/PgDn song   ESC stop";
  for (int rows : {25, 24}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Tmux t(80, rows, "(cd " + Quote(kPack + "/music") + " && " + Quote(kVgaterm) + " -- " +
                         Quote(DMP_EXE) + " -s44100 -c2 bramble.s3m)");
    std::vector<std::string> lines;
    ASSERT_TRUE(t.WaitFor([&] {
      std::stringstream in(t.Capture(false));
      lines.clear();
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines.size() >= static_cast<std::size_t>(rows) &&
             lines[static_cast<std::size_t>(rows - 1)].rfind(keys, 0) == 0 &&
             lines[static_cast<std::size_t>(rows - 23)].rfind("  Title     ", 0) == 0;
    })) << t.Capture(false);
    if (rows == 25) {
      EXPECT_EQ(lines[0].rfind(" dmp - module player", 0), 0u) << lines[0];
      EXPECT_EQ(t.Capture(false).find(kMarkAbove), std::string::npos);
    } else {
      EXPECT_EQ(lines[0], std::string(79, ' ') + kMarkAbove);
    }
    EXPECT_EQ(t.Capture(false).find(kMarkBelow), std::string::npos);
    EXPECT_EQ(t.Display("#{cursor_x} #{cursor_y}"), "79 " + std::to_string(rows - 1));
    t.Keys("Escape");
    ASSERT_TRUE(t.Ended());
    EXPECT_EQ(t.File("exit_code"), "0\n");
  }
}

// Ctrl+2, which the terminal sends as NUL, is 0 and scan code 3: two keys, two pages on. Ctrl-C
// is Ctrl-Break, which ends vorn.
TEST(TermTmux, CtrlTwoTurnsTwoPagesAndCtrlCEndsVorn) {
  Tmux t(80, 25, Quote(kVgaterm) + " --output terminal -- " + Quote(kVorn));
  auto shows = [&](const char* text) {
    return t.WaitFor([&] { return t.Capture(false).find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows("VORN a KEY for MORE")) << t.Capture(false);
  t.Keys("C-2");
  ASSERT_TRUE(shows("Bulletin Board Systems:")) << t.Capture(false);
  t.Keys("C-c");
  ASSERT_TRUE(t.Ended());
  EXPECT_EQ(t.File("exit_code"), "255\n");
}

// Art that floods the keyboard with answers (BadInput.CtrlBreakEndsTheMenuThroughAFloodOfAnswers)
// in the terminal output: Ctrl-C waits behind none of them and ends the menu.
TEST(TermTmux, CtrlCEndsTheMenuThroughAFloodOfAnswers) {
  support::ScratchDir dir("termout-flood");
  fs::copy(kPack, dir / "pack", fs::copy_options::recursive);
  std::string art;
  for (int line = 1; line <= 30; ++line) {
    art += "\x1b[1;1H";
    for (int i = 0; i < 60; ++i) art += "\x1b[6n";
    art += "line " + std::to_string(line) + "\r\n";
  }
  dir.Write("pack/ansi/thistle.ans", art);
  Tmux t(80, 25, "sh -c " + Quote("echo $$ > " + Quote(dir / "pid") + "; cd " +
                                  Quote(dir / "pack") + " && exec " + Quote(kVgaterm) +
                                  " --output terminal -- " + Quote(kGalvero)));
  ASSERT_TRUE(t.WaitFor([&] { return PaneShowsPicture(t); })) << t.Capture(false);
  const pid_t galvero = support::FindBelow(std::stoi(dir.Read("pid")), "galvero");
  ASSERT_GT(galvero, 0);
  t.Keys("Escape");
  ASSERT_FALSE(StillPicture(t).empty()) << "no main menu: " << t.Capture(false);
  t.Keys("1");
  ASSERT_FALSE(StillPicture(t).empty()) << "no art menu: " << t.Capture(false);
  t.Keys("1");
  // The viewer's text, then the art menu again: the answers work the menu now.
  ASSERT_TRUE(t.WaitFor([&] { return !PaneShowsPicture(t); }, 20s)) << t.Capture(false);
  ASSERT_TRUE(t.WaitFor([&] { return PaneShowsPicture(t); }, 20s)) << t.Capture(false);
  std::this_thread::sleep_for(3s);  // and pile up

  // Ctrl-C goes to the program running: galvero is held still while it is that, not the
  // interpreter it runs for the art's commands (the pane shows what the program wrote a pty's
  // worth of output ago, so no picture on it says which runs).
  ASSERT_TRUE(support::StopInFront(galvero, 10000));
  t.Keys("C-c");
  const bool signalled = t.WaitFor([&] { return support::SignalPending(galvero, SIGINT); }, 5s);
  kill(galvero, SIGCONT);
  ASSERT_TRUE(signalled) << "no SIGINT for galvero";
  ASSERT_TRUE(t.Ended()) << t.Capture(false);
  EXPECT_EQ(t.File("exit_code"), "255\n");
  // The failure's text screen, printed once the terminal is back, holds the Ctrl-Break rule's
  // ^C at the start of a line: below whatever the text memory held from the art before it (the
  // menu writes into it unseen while its picture shows), and over what the cursor's row held.
  const std::string pane = t.Capture(false);
  const std::size_t ended = pane.find("vgaterm: the program ended with exit code 255\n");
  ASSERT_NE(ended, std::string::npos) << pane;
  EXPECT_NE(pane.find("\n^C", ended), std::string::npos) << pane;
}

// galvero outside a pack fails while its opening's picture mode is set, which hides the error
// line: once the terminal is back, vgaterm prints the exit code, the file the platform named and
// the text screen's lines.
TEST(TermTmux, AFailureInPictureModeIsReportedWithItsText) {
  Tmux t(100, 30, Quote(kVgaterm) + " --output terminal -- " + Quote(kGalvero));
  ASSERT_TRUE(t.Ended()) << t.Capture(false);
  EXPECT_EQ(t.File("exit_code"), "3\n");
  const std::string pane = t.Capture(false);
  const std::string report = "vgaterm: the program ended with exit code 3\n"
                             "vgaterm: the file the program failed on: menufile\\vorn1.vrn\n";
  const std::size_t code = pane.find(report);
  ASSERT_NE(code, std::string::npos) << pane;
  EXPECT_EQ(pane.find("Runtime error 003 at ", code), code + report.size()) << pane;
}

// Every way out gives the terminal back: settings, main screen, cursor; a signal's exit code is
// 128 + the signal, whether vgaterm or the program got it.
TEST(TermTmux, TerminalRestoredOnEveryWayOut) {
  struct Case {
    const char* what;
    const char* keys;  // tmux send-keys, or empty
    int signal;        // sent to vgaterm, or to the program when `to_program`
    bool to_program;
    int exit_code;     // vgaterm's
  };
  const Case cases[] = {
      {"the program ends", "Up", 0, false, 0},
      {"ctrl-break", "C-c", 0, false, 255},  // the Ctrl-Break rule's code
      {"vgaterm gets SIGTERM", "", SIGTERM, false, 128 + SIGTERM},
      {"vgaterm gets SIGHUP", "", SIGHUP, false, 128 + SIGHUP},
      {"the program crashes", "", SIGSEGV, true, 128 + SIGSEGV},
      {"vgaterm itself crashes", "", SIGSEGV, false, 128 + SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The shell's pid becomes vgaterm's with exec.
    Tmux t(100, 30, "sh -c " + Quote("echo $$ > pid; exec " + Quote(kVgaterm) + " -- " +
                                     Quote(kDraw)));
    ASSERT_TRUE(t.WaitFor([&] { return PaneShowsPicture(t); })) << t.Capture(false);
    EXPECT_EQ(t.Display("#{alternate_on}"), "1");
    const pid_t vgaterm = std::stoi(t.File("pid"));
    if (*c.keys) t.Keys(c.keys);
    if (c.signal && !c.to_program) kill(vgaterm, c.signal);
    if (c.signal && c.to_program) {
      const std::string kids = ReadFile("/proc/" + std::to_string(vgaterm) + "/task/" +
                                     std::to_string(vgaterm) + "/children");
      ASSERT_FALSE(kids.empty());
      kill(std::stoi(kids), c.signal);
    }
    ASSERT_TRUE(t.Ended());
    EXPECT_EQ(t.File("exit_code"), std::to_string(c.exit_code) + "\n");
    EXPECT_EQ(t.File("after"), t.File("before"));
    EXPECT_EQ(t.Display("#{alternate_on} #{cursor_flag}"), "0 1") << "main screen, cursor shown";
    // Attributes reset: what the shell prints next has the default colours.
    EXPECT_EQ(t.Capture(true).find("\x1b[38;2"), std::string::npos);
  }
}

// A program that plays where SDL has no sound device: one line says so on standard error once
// the terminal is back, not on the screen it would draw over.
TEST(TermTmux, NoSoundDeviceIsOneLineOnceTheTerminalIsBack) {
  support::ScratchDir dir("termout");
  std::string stream = machine::sound::Header(44100, 2);
  stream.append(4 * 44100, '\x10');  // a second of sound, more than vgaterm lets in at once
  dir.Write("stream.bin", stream);
  Tmux t(100, 30, "SDL_AUDIODRIVER=no-such-driver " + Quote(kVgaterm) + " -- " +
                      Quote(PROG_SOUND_EXE) + " " + Quote(dir / "stream.bin") + " 4096 end 2> err");
  ASSERT_TRUE(t.Ended());
  EXPECT_EQ(t.File("exit_code"), "0\n");
  const std::string err = t.File("err");
  const std::string start = "vgaterm: no sound device (", end = "); the sound is not heard\n";
  EXPECT_EQ(err.rfind(start, 0), 0u) << err;
  ASSERT_GE(err.size(), start.size() + end.size()) << err;
  EXPECT_EQ(err.substr(err.size() - end.size()), end) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(t.Display("#{alternate_on}"), "0");
}

// The GIF viewer's failure line on a file that is no GIF: on the screen until a key, and on
// vgaterm's standard error only once the terminal is back, not over the screen it draws; the
// programs' lines come before vgaterm's report of how the session ended.
TEST(TermTmux, AViewersFailureLineGoesToStderrOnceTheTerminalIsBack) {
  support::ScratchDir dir("termout");
  dir.Write("words.gif", "some words, no picture\r\n");
  Tmux t(100, 30, "(cd " + Quote(dir.path()) + " && " + Quote(kVgaterm) +
                      " --output terminal -- " + Quote(TWOSHOW_EXE) + " /v words.gif) 2> err");
  const std::string line = "2show: words.gif: not a GIF file";
  ASSERT_TRUE(t.WaitFor([&] { return t.Capture(false).find(line) != std::string::npos; }))
      << t.Capture(false);
  // The line reached vgaterm before the screen's: it waits.
  EXPECT_EQ(t.File("err"), "");
  t.Keys("Space");
  ASSERT_TRUE(t.Ended()) << t.Capture(false);
  EXPECT_EQ(t.File("exit_code"), "1\n");
  // The line, then the report of the program vgaterm ran, which ended with 1.
  EXPECT_EQ(t.File("err"),
            line + "\nvgaterm: the program ended with exit code 1\n" + line + "\n");
}

// The lines held for the end are bounded: a hundred, and one line counts the rest.
TEST(TermTmux, HeldLinesAreBounded) {
  const std::string lines = "i=0; while [ $i -lt 105 ]; do i=$((i+1)); "
                            "printf '\\033_%sE3:%03d' \"$VGATERM_KEY\" $i; done";
  Tmux t(100, 30, Quote(kVgaterm) + " --output terminal -- sh -c " + Quote(lines) + " 2> err");
  ASSERT_TRUE(t.Ended()) << t.Capture(false);
  EXPECT_EQ(t.File("exit_code"), "0\n");
  std::string want;
  for (int i = 1; i <= 100; ++i) {
    char line[8];
    std::snprintf(line, sizeof line, "%03d\n", i);
    want += line;
  }
  EXPECT_EQ(t.File("err"), want + "vgaterm: 5 more lines of the programs left out\n");
}

// The choice of output on the command line, and refusals that leave nothing running.
TEST(TermOptions, ChoicesAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {{"--output", "terminal", "--", kDraw}, 2, "needs a terminal"},
      {{"--graphics", "ascii", "--", kDraw}, 2, "bad --graphics \"ascii\""},
      {{"--output", "tv", "--", kDraw}, 2, "bad --output \"tv\""},
      {{"--output"}, 2, "--output needs a value"},
      {{"--headless", "--output", "window", "--", kDraw}, 2, "disagree"},
      // No display, no terminal: the window is tried and says why it cannot be had.
      {{"--", kDraw}, 1, "no window"},
  };
  support::ScratchDir dir("termout-options");
  for (const Case& c : cases) {
    std::vector<std::string> args{kVgaterm};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const support::Result r = support::Run(
        {.argv = args, .cwd = dir.path(), .unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}});
    EXPECT_EQ(r.exit_code, c.code) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// vgaterm on a pty with the test as its terminal: the answers it gets pick what it draws, and
// the pty's settings are as they were when it ends, by the program's end or by any signal whose
// default action would end vgaterm.
TEST(TermPty, AnswersPickTheGraphicsAndTheSettingsComeBack) {
  struct Case {
    std::string what;
    std::string answer;  // to the queries
    std::string drawn;   // what the picture is drawn with
    int signal;          // 0: the program ends on a key
  };
  std::vector<Case> cases = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b_Ga=T,f=24,s=320,v=200", 0},
      {"sixel", "\x1b[?62;4;22c", "\x1bP9;1q", 0},
      {"silent", "", "\xe2\x96\x80", 0},
      {"vt100, then SIGTERM", "\x1b[?1;2c", "\xe2\x96\x80", SIGTERM},
      {"kitty, then SIGHUP", "\x1b_Gi=31;OK\x1b\\\x1b[?62c", "\x1b_Ga=T", SIGHUP},
  };
  for (int sig : {SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                  SIGSTKFLT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
    cases.push_back({std::string("vt100, then signal ") + std::to_string(sig) + " (" +
                         strsignal(sig) + ")",
                     "\x1b[?1;2c", "\xe2\x96\x80", sig});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::Pty pty(100, 30);
    const termios before = pty.Settings();
    support::Process term(
        {.argv = {kVgaterm, "--output", "terminal", "--", kDraw},
         .unset = {"DISPLAY", "WAYLAND_DISPLAY", "TMUX", "SDL_VIDEODRIVER"},
         .quiet = true,
         .terminal = &pty});
    const std::string& out = pty.output();
    bool answered = false, stopped = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!term.Ended() && std::chrono::steady_clock::now() < deadline) {
      pty.Read(20);
      if (!answered && out.find(vgaterm::term::kQueries) != std::string::npos) {
        answered = true;
        if (!c.answer.empty()) {
          ASSERT_TRUE(pty.Write(c.answer));
        }
      }
      if (answered && !stopped && out.find(c.drawn) != std::string::npos) {
        stopped = true;
        if (c.signal) {
          term.Signal(c.signal);
        } else {
          ASSERT_TRUE(pty.Write("\x1b[A"));  // Up: the program's key
        }
      }
    }
    const bool ended = term.Ended();
    pty.Read(50);  // what was still on its way
    pty.Drain();
    const termios after = pty.Settings();
    ASSERT_TRUE(ended) << "vgaterm did not end";
    EXPECT_NE(out.find(c.drawn), std::string::npos);
    const std::string leave = "\x1b[0m\x1b[?25h\x1b[?1049l";
    ASSERT_GE(out.size(), leave.size());
    EXPECT_EQ(out.substr(out.size() - leave.size()), leave) << "the last thing sent";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
  }
}

}  // namespace

namespace {

// Under AddressSanitizer freed memory stays resident a while (its quarantine): no measure there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

// A paste far larger than what may wait for the program, into a program that never reads:
// vgaterm keeps only the newest 64 KB of it and stays under 64 MB (kept whole, it would be 100).
TEST(TermPty, APasteThatIsNeverReadDoesNotGrowVgaterm) {
  support::Pty pty(100, 30);
  support::Process term({.argv = {kVgaterm, "--output", "terminal", "--", "/bin/sh", "-c",
                                  "sleep 60"},
                         .unset = {"DISPLAY", "WAYLAND_DISPLAY", "TMUX", "SDL_VIDEODRIVER"},
                         .quiet = true,
                         .terminal = &pty});
  ASSERT_TRUE(pty.ReadUntil(vgaterm::term::kQueries, 10000));
  ASSERT_TRUE(pty.Write("\x1b[?1;2c"));
  const std::string chunk(64 * 1024, '7');
  constexpr int kChunks = 1600;  // 100 MB
  for (int i = 0; i < kChunks; ++i) {
    ASSERT_TRUE(pty.Write(chunk)) << "after " << i << " chunks";
    pty.Drain();
  }
  term.Signal(SIGTERM);
  const support::Result& r = term.Wait(10000);
  EXPECT_EQ(r.exit_code, 128 + SIGTERM) << "vgaterm was ended";
  RecordProperty("vgaterm_max_rss_kb", std::to_string(r.max_rss_kb));
  if (kMeasuresMemory) {
    EXPECT_LT(r.max_rss_kb, 64 * 1024) << "vgaterm's peak resident memory, KB";
  }
}

}  // namespace
