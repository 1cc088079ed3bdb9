// Print Screen's line for the window's note: where the shots went, the home folder as ~, a long
// folder or reason shortened from the left to the note's width in whole characters, and why
// nothing was saved. Run in this process, the pictures folder set through the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>

#include "pc/adapter/vga.h"
#include "pc/host/capture.h"
#include "tests/support/files.h"

namespace {

// Characters of UTF-8 text; -1 when it is not whole UTF-8.
int Characters(const std::string& s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return -1;
    for (int k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
    }
    i += len;
    ++n;
  }
  return n;
}

TEST(PrintScreenNote, SaysWhereTheShotsWentInOneRow) {
  support::ScratchDir dir("capture");
  const std::string home = dir / "home";
  dir.MakeDir("home");
  const std::string far = std::string(50, 'f') + "/a-file";
  dir.Write(far, "");
  const std::string stamp = R"(vgaterm-\d{8}-\d{6}(-\d+)?)";  // -2, ... within a second
  const std::string deep = "/" + std::string(60, 'd') + "/" + std::string(30, 'e');
  const std::string umlauts = "/" + std::string(20, 'x') + "/Bilder-\xc3\xa4\xc3\xb6\xc3\xbc-" +
                              std::string(40, 'y') + "-\xc3\xa4\xc3\xb6";
  struct Case {
    const char* what;
    std::string pictures;  // XDG_PICTURES_DIR
    bool shown;            // the window's shot can be had
    std::string want;      // the line, as a regular expression
  };
  const Case cases[] = {
      {"both, in the home folder", home + "/Pictures", true,
       "Saved " + stamp + "-native.png and -shown.png in ~/Pictures/vgaterm"},
      {"the native one only", home + "/Pictures", false,
       "Saved " + stamp + "-native.png in ~/Pictures/vgaterm"},
      {"outside the home folder", dir / "shots", true,
       "Saved " + stamp + "-native.png and -shown.png in (\\.\\.\\.|/).*/shots/vgaterm"},
      {"a folder too long for the row", home + deep, true,
       "Saved " + stamp + "-native.png and -shown.png in \\.\\.\\.e+/vgaterm"},
      {"a long folder of UTF-8", home + umlauts, true,
       "Saved " + stamp + "-native.png and -shown.png in \\.\\.\\.y*-\xc3\xa4\xc3\xb6/vgaterm"},
      {"a file in the folder's place, far down", dir / far, true,
       "Cannot save the screenshot: \\.\\.\\.f+/a-file/vgaterm: Not a directory"},
  };
  setenv("HOME", home.c_str(), 1);
  vga::State screen;
  vga::SetMode(screen, vga::kTextMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("XDG_PICTURES_DIR", c.pictures.c_str(), 1);
    vgaterm::Capture capture(nullptr);
    const std::string note = capture.PrintScreen(screen, [&](vga::Frame& f) {
      if (!c.shown) return false;
      f.width = 4;
      f.height = 3;
      f.pixels.assign(12, 0);
      return true;
    });
    EXPECT_TRUE(std::regex_match(note, std::regex(c.want))) << note;
    EXPECT_GE(Characters(note), 0) << "not whole UTF-8: " << note;
    EXPECT_LE(Characters(note), vgaterm::Capture::kNoteColumns) << note;
  }
  unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
