// Picture screens: .vrn decoding against Pillow's PCX decoder, the format's edge cases, the
// bounds on odd files, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <utility>

#include "tests/menu/helpers.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using menutest::FreshProgram;
using menutest::TestPalette;
using menutest::Vrn;

using support::ReadFile;

std::string Dac() { return std::string(reinterpret_cast<const char*>(fake::Pc().dac.colours.data()), 768); }
std::string Video() {
  return std::string(reinterpret_cast<const char*>(fake::Pc().video), kVideoBytes);
}
std::string SixBit(const std::string& palette) {
  std::string out = palette;
  for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(c) >> 2);
  return out;
}

// The screen after ShowScreen: zero, with the given spans (offset, bytes) set.
std::string Screen(const std::vector<std::pair<int, std::string>>& spans) {
  std::string v(kVideoBytes, '\0');
  for (const auto& [at, bytes] : spans)
    v.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
  return v;
}

TEST(Decoder, MatchesPillowPixelForPixel) {
  fake::Pack pack;
  pack.MakeDir("menufile");
  const support::Result made =
      support::Run({.argv = {PYTHON3_EXE, PILLOW_PICTURES, pack.root() + "/menufile"}}, 60000);
  ASSERT_EQ(made.exit_code, 0) << "the Pillow fixture script failed: " << made.err;
  for (const char* name : {"noise", "flat", "odd", "small", "tall"}) {
    SCOPED_TRACE(name);
    const std::string base = pack.root() + "/menufile/" + name;
    int w = 0, h = 0;
    std::istringstream(ReadFile(base + ".size")) >> w >> h;
    const std::string pix = ReadFile(base + ".pix");
    const std::string pal = ReadFile(base + ".pal");
    ASSERT_EQ(pix.size(), static_cast<std::size_t>(w * h));
    ASSERT_EQ(pal.size(), 768u);
    // Within the bytes read of a file, so Pillow and the program see the same palette.
    ASSERT_LE(ReadFile(base + ".vrn").size(), kPictureReadBytes);

    FreshProgram();
    ShowScreen(std::string("menufile\\") + name);
    // Blank screen first, then the file, the whole palette, and only then pixels.
    std::vector<fake::EventKind> kinds;
    for (const fake::Event& e : fake::Pc().log) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<fake::EventKind>{fake::EventKind::kMode, fake::EventKind::kOpen,
                                                   fake::EventKind::kPalette,
                                                   fake::EventKind::kDraw}));
    EXPECT_EQ(Dac(), SixBit(pal));
    const std::uint8_t* video = fake::Pc().video;
    int wrong = 0;
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 320; x++) {
        int want = (x < w && y < h) ? static_cast<std::uint8_t>(pix[y * w + x]) : 0;
        // An odd width decodes the row's pad byte too, one column right of the picture.
        if (w % 2 == 1 && x == w && y < h) continue;
        if (video[y * 320 + x] != want && wrong++ < 5) {
          ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << int(video[y * 320 + x])
                        << ", Pillow has " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

struct EdgeCase {
  const char* what;
  std::string file;
  std::vector<std::pair<int, std::string>> spans;  // the screen afterwards; the rest is zero
  bool has_palette;                                // else the colours are all black
  std::string palette_source = {};                 // the palette's 768 bytes, if not the test's
};

std::string Rows(int rows, int width, int shift) {
  std::string s;
  for (int y = 0; y < rows; y++) {
    for (int x = 0; x < width; x++) s += static_cast<char>((x + y * 3 + shift) % 190 + 1);
  }
  return s;
}

std::vector<EdgeCase> EdgeCases() {
  const std::string pal = TestPalette();
  std::vector<EdgeCase> cases;
  cases.push_back({"odd width decodes one more pixel per row",
                   Vrn(0, 0, 2, 1, "\x01\x02\x03\x04\x05\x06\x07\x08", pal),
                   {{0, "\x01\x02\x03\x04"}, {320, "\x05\x06\x07\x08"}},
                   true});
  cases.push_back({"a run passing the row's end is written whole; the next row starts at its place",
                   Vrn(0, 0, 3, 1, "\xC6\x09\x01\x02\x03\x04", pal),
                   {{0, std::string(6, '\x09')}, {320, "\x01\x02\x03\x04"}},
                   true});
  cases.push_back({"a run byte of 192 writes nothing and takes its colour byte",
                   Vrn(0, 0, 1, 0, "\xC0\x07\x01\x02", pal),
                   {{0, "\x01\x02"}},
                   true});
  cases.push_back({"the size is Xmax-Xmin+1 by Ymax-Ymin+1, drawn at the top left",
                   Vrn(10, 20, 13, 21, "\x01\x02\x03\x04\x05\x06\x07\x08", pal),
                   {{0, "\x01\x02\x03\x04"}, {320, "\x05\x06\x07\x08"}},
                   true});
  cases.push_back({"a colour byte of 192 or more comes as a run of one",
                   Vrn(0, 0, 1, 0, "\xC1\xC8\xC1\xFF", pal),
                   {{0, "\xC8\xFF"}},
                   true});
  {
    // 400 wide: each row shows its first 320 pixels, nothing spills into the row below.
    std::string data = Rows(2, 400, 0);
    cases.push_back({"a picture wider than the screen shows its left 320 columns",
                     Vrn(0, 0, 399, 1, data, pal),
                     {{0, data.substr(0, 320)}, {320, data.substr(400, 320)}},
                     true});
  }
  {
    std::string data = Rows(300, 2, 5);
    std::vector<std::pair<int, std::string>> spans;
    for (int y = 0; y < 200; y++) spans.push_back({y * 320, data.substr(y * 2, 2)});
    cases.push_back({"a picture taller than the screen shows its top 200 rows",
                     Vrn(0, 0, 1, 299, data, pal), spans, true});
  }
  {
    // Runs of 63 filling each row; the last row's final run starts at column 300 and would
    // pass the end of video memory.
    std::string row;
    for (int i = 0; i < 5; i++) row += "\xFF\x05";
    row += "\xC5\x05";
    std::string data;
    for (int y = 0; y < 199; y++) data += row;
    data += "\xFF\x05\xFF\x05\xFF\x05\xFF\x05\xF0\x05\xFF\x05";
    cases.push_back({"a run at the end of the last row stops at the end of video memory",
                     Vrn(0, 0, 319, 199, data, pal),
                     {{0, std::string(kVideoBytes, '\x05')}},
                     true});
  }
  {
    // Two full rows, each ending in a run of 10 from column 315: the first row's is cut at the
    // row's end (the second row starts there), the last row's goes on into the row below.
    const std::string row = "\xFF\x05\xFF\x05\xFF\x05\xFF\x05\xFF\x05\xCA\x06";
    const std::string shown = std::string(315, '\x05') + std::string(10, '\x06');
    cases.push_back({"a run past the last row's end goes on into the row below",
                     Vrn(0, 0, 319, 1, row + row, pal),
                     {{0, shown.substr(0, 320)}, {320, shown}},
                     true});
  }
  cases.push_back(
      {"Xmax below Xmin draws nothing", Vrn(10, 0, 5, 3, "\x01\x02\x03\x04", pal), {}, true});
  cases.push_back({"pixel data ending before the rows do leaves the rest as it was",
                   Vrn(0, 0, 3, 2, "\x01\x02\x03\x04\x05\x06", ""),
                   {{0, "\x01\x02\x03\x04"}, {320, "\x05\x06"}},
                   false});
  cases.push_back({"a run byte as the file's last byte writes nothing",
                   Vrn(0, 0, 3, 0, "\x01\xC5", ""),
                   {{0, "\x01"}},
                   false});
  cases.push_back(
      {"a file shorter than its header draws nothing", std::string(100, '\xC5'), {}, false});
  cases.push_back({"a file of a few bytes draws nothing", std::string("\x0A\x05\x01"), {}, false});
  cases.push_back({"an empty file draws nothing", std::string(), {}, false});
  {
    // Shorter than a header plus a palette: the palette is still the last 768 bytes read,
    // header bytes included, as long as there are 768 of them.
    std::string f = Vrn(0, 0, 3, 0, "\x07\x07\x07\x07", "");
    f.resize(768, '\x01');
    cases.push_back({"a file of 768 bytes takes all of them as its palette",
                     f,
                     {{0, "\x07\x07\x07\x07"}},
                     true,
                     f});
    f.resize(767);
    cases.push_back({"a file shorter than a palette has none", f, {{0, "\x07\x07\x07\x07"}}, false});
  }
  return cases;
}

TEST(Decoder, EdgeCasesAndBounds) {
  for (const EdgeCase& c : EdgeCases()) {
    SCOPED_TRACE(c.what);
    fake::Pack pack;
    pack.Write("menufile/pic.vrn", c.file);
    FreshProgram();
    ShowScreen("menufile\\pic");
    EXPECT_EQ(Video(), Screen(c.spans));
    const std::string& source = c.palette_source.empty() ? TestPalette() : c.palette_source;
    EXPECT_EQ(Dac(), c.has_palette ? SixBit(source) : std::string(768, '\0'));
    // One mode set, then the whole palette in one go before anything else.
    auto modes = fake::Events(fake::EventKind::kMode);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].value, 19);
    auto writes = fake::Events(fake::EventKind::kPalette);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, 0);
  }
}

TEST(Decoder, PaletteIsTheLast768OfTheFirst65000Bytes) {
  fake::Pack pack;
  const std::string early = TestPalette(1), late = TestPalette(2);
  std::string f = Vrn(0, 0, 3, 0, "\x01\x02\x03\x04", "");
  f.resize(kPictureReadBytes - 768, '\0');
  f += early;
  f += std::string(1000, '\x33');
  f += late;
  pack.Write("menufile/big.vrn", f);
  FreshProgram();
  ShowScreen("menufile\\big");
  EXPECT_EQ(PictureSize, kPictureReadBytes);
  EXPECT_EQ(Dac(), SixBit(early));
  EXPECT_EQ(Video(), Screen({{0, "\x01\x02\x03\x04"}}));
}

TEST(Decoder, SlideReplacesInPlaceAndScreenBlanksFirst) {
  fake::Pack pack;
  std::string full_rows;
  for (int y = 0; y < 200; y++) full_rows += "\xFF\x09\xFF\x09\xFF\x09\xFF\x09\xFF\x09\xC5\x09";
  pack.Write("menufile/full.vrn", Vrn(0, 0, 319, 199, full_rows, TestPalette(3)));
  pack.Write("menufile/tiny.vrn", Vrn(0, 0, 1, 0, "\x01\x02", TestPalette(4)));
  FreshProgram();
  ShowScreen("menufile\\full");
  ASSERT_EQ(Video(), std::string(kVideoBytes, '\x09'));
  ShowSlide("menufile\\tiny");
  std::string want(kVideoBytes, '\x09');
  want[0] = 1;
  want[1] = 2;
  EXPECT_EQ(Video(), want);
  EXPECT_EQ(Dac(), SixBit(TestPalette(4)));
  EXPECT_EQ(fake::Events(fake::EventKind::kMode).size(), 1u) << "a slide sets no mode";
  ShowScreen("menufile\\tiny");
  EXPECT_EQ(Video(), Screen({{0, "\x01\x02"}}));
}

TEST(Decoder, OpensPicturesReadOnly) {
  fake::Pack pack;
  pack.Write("menufile/menu.vrn", Vrn(0, 0, 1, 0, "\x01\x02", TestPalette()));
  ASSERT_EQ(::chmod((pack.root() + "/menufile/menu.vrn").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((pack.root() + "/menufile").c_str(), 0555), 0);
  FreshProgram();
  ShowScreen("MENUFILE\\Menu");
  EXPECT_EQ(Video(), Screen({{0, "\x01\x02"}}));
  auto opens = fake::Events(fake::EventKind::kOpen);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].text, "MENUFILE\\Menu.vrn");
  EXPECT_EQ(opens[0].value, static_cast<int>(FileMode::kRead));
}

TEST(Decoder, MissingPictureOrDirectoryEndsWithItsRuntimeError) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"menufile\\nothere", 2}, {"nodir\\menu", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Pack pack;
    pack.MakeDir("menufile");
    FreshProgram();
    EXPECT_EQ(fake::ExitCodeOf([&] { ShowScreen(c.name); }), c.code) << "-1: ShowScreen returned";
    char want[64];
    std::snprintf(want, sizeof want, "Runtime error %03d at 0000:0000.\r\n", c.code);
    EXPECT_EQ(fake::Pc().console, want);
    EXPECT_EQ(fake::Pc().mode, 19) << "the display stays in picture mode";
  }
}

}  // namespace
