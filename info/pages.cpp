// The six info pages. Every line is built at compile time from its parts, so a content row
// that does not fit its frame is a build error, not a crooked box on screen.
#include <span>
#include <string_view>

#include "info/info.h"
#include "platform/platform.h"

namespace {

constexpr int kWidth = 68;       // every line but the prompt and the two short spacer lines
constexpr int kLeftFrame = 6;    // columns 1 to 5 are blanks
constexpr int kRightFrame = 68;  // the inside is columns 7 to 67
constexpr int kSplitColumn = 36;  // page 1's inner column line
constexpr int kTitleColumn = 8;
constexpr int kLogoColumn = 14;

// Code page 437 line drawing and the logo's block.
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kDividerLeft = '\xC3';
constexpr char kDividerRight = '\xB4';
constexpr char kTeeDown = '\xC2';
constexpr char kTeeUp = '\xC1';
constexpr char kBlock = '\xDB';

struct Line {
  char text[kWidth] = {};
  int len = 0;

  std::string_view view() const { return {text, static_cast<std::size_t>(len)}; }

  // Columns are counted from 1, as on the screen.
  constexpr void Put(int column, char c) { text[column - 1] = c; }

  // Puts s at columns first.. and refuses (at compile time) to run past last.
  constexpr void PutText(int first, int last, std::string_view s) {
    if (first + static_cast<int>(s.size()) - 1 > last) throw "text does not fit its place";
    for (std::size_t i = 0; i < s.size(); ++i) Put(first + static_cast<int>(i), s[i]);
  }
};

constexpr Line Blanks(int len) {
  Line l;
  l.len = len;
  for (int i = 0; i < len; ++i) l.text[i] = ' ';
  return l;
}

// A line without a frame: s from `column`, blanks up to column 68.
constexpr Line Padded(int column, std::string_view s) {
  Line l = Blanks(kWidth);
  l.PutText(column, kWidth, s);
  return l;
}

// A logo row: '#' marks a block.
constexpr Line Logo(std::string_view art) {
  Line l = Padded(kLogoColumn, art);
  for (char& c : l.text) {
    if (c == '#') c = kBlock;
  }
  return l;
}

// A border or divider: the two ends, "─" between, the title (if any) from column 8.
constexpr Line Border(char left, char right, std::string_view title = {}) {
  Line l = Blanks(kWidth);
  l.Put(kLeftFrame, left);
  for (int c = kLeftFrame + 1; c < kRightFrame; ++c) l.Put(c, kHorizontal);
  l.Put(kRightFrame, right);
  l.PutText(kTitleColumn, kRightFrame - 1, title);
  return l;
}

constexpr Line Top(std::string_view title = {}) { return Border(kTopLeft, kTopRight, title); }
constexpr Line Bottom() { return Border(kBottomLeft, kBottomRight); }
constexpr Line Divider(std::string_view title) { return Border(kDividerLeft, kDividerRight, title); }

// A row of the box: text from `column` (8 unless a row says otherwise).
constexpr Line Row(std::string_view text, int column = 8) {
  Line l = Blanks(kWidth);
  l.Put(kLeftFrame, kVertical);
  l.Put(kRightFrame, kVertical);
  l.PutText(column, kRightFrame - 1, text);
  return l;
}

constexpr Line Empty() { return Row({}); }

// Page 1's box with its inner column line.
constexpr Line SplitBorder(char left, char middle, char right) {
  Line l = Border(left, right);
  l.Put(kSplitColumn, middle);
  return l;
}

constexpr Line SplitRow(std::string_view left, std::string_view right) {
  Line l = Row({});
  l.Put(kSplitColumn, kVertical);
  l.PutText(8, kSplitColumn - 1, left);
  l.PutText(kSplitColumn + 1, kRightFrame - 1, right);
  return l;
}

// A board: its name from column 8, its contact field from column 38, the operator after it.
constexpr Line BoardRow(std::string_view name, std::string_view contact, std::string_view sysop) {
  constexpr int kContactColumn = 38;
  Line l = Row({});
  l.PutText(8, kContactColumn - 2, name);
  l.PutText(kContactColumn, kRightFrame - 1, contact);
  const int sysop_column = kContactColumn + static_cast<int>(contact.size()) + 1;
  l.PutText(sysop_column, kRightFrame - 1, sysop);
  return l;
}

// clang-format off
constexpr Line kFacts[] = {
    Logo("##    ##    ######    #######    ##    ##"),
    Logo("##    ##   ##    ##   ##    ##   ###   ##"),
    Logo("##    ##   ##    ##   #######    ####  ##"),
    Logo(" ##  ##    ##    ##   ##  ##     ## ## ##"),
    Logo("  ####     ##    ##   ##   ##    ##  ####"),
    Logo("   ##       ######    ##    ##   ##   ###"),
    Blanks(kWidth),
    Padded(26, "Vanguard Of Raster Nomads"),
    Blanks(kWidth),
    SplitBorder(kTopLeft, kTeeDown, kTopRight),
    SplitRow("Software: GALVERO ARTPACK", "Type        : VORN ART/MUSIC"),
    SplitRow("Supplier: VORN MEMBERS",    "Dox         : RUN GALVERO.EXE"),
    SplitRow("Coder   : Lumen Wicker",    "Video/Audio : ANSi/VGA/All SND"),
    SplitRow("Packager: Quay Ashdown",    "Release Date: 12-24-1996"),
    SplitBorder(kBottomLeft, kTeeUp, kBottomRight),
    Blanks(kWidth),
};

constexpr Line kMembers[] = {
    Top(),
    Row("Members:", 7),
    Empty(),
    Divider("Chairmen"),
    Row("Quillon              Mirelda"),
    Divider("Executive\xC4" "Council"),
    Row("Tarnwick             Osprey               Halcyon"),
    Divider("Members"),
    Row("Lumen Wicker         Quay Ashdown         Fennick"),
    Row("Brindle              Sorrel Vane          Mothglass"),
    Bottom(),
    Blanks(1),
};

constexpr Line kBoards[] = {
    Top(),
    Row("Bulletin Board Systems:"),
    Divider("World-HeadQuarter"),
    Row("For VORN members only!"),
    Divider("Regional-HeadQuarters"),
    BoardRow("The Amber Lattice",  "+00-000-000-0000", "Quillon"),
    BoardRow("Cinder Vault",       "+00-000-000-0000", "Mirelda"),
    BoardRow("Glasswing",          "+00-000-000-0000", "Tarnwick"),
    BoardRow("Northlight Annex",   "+00-000-000-0000", "Osprey"),
    BoardRow("Saltmarsh Relay",    "+00-000-000-0000", "Halcyon"),
    Divider("Member-Boards"),
    BoardRow("Hollow Oak",         "+00-000-000-0000", "Fennick"),
    BoardRow("Velvet Circuit",     "+00-000-000-0000", "Brindle"),
    Divider("Distro-Sites"),
    BoardRow("Tidepool",           "Node 0:000/000",   "Sorrel Vane"),
    BoardRow("Copperfield Nine",   "+00-000-000-0000", "Mothglass"),
    BoardRow("Lantern Works",      "+00-000-000-0000", "Wren Tallow"),
    BoardRow("Driftglass Cove",    "Node 0:000/000",   "Ember Gale"),
    BoardRow("Quarry of Echoes",   "+00-000-000-0000", "Kestrel"),
    BoardRow("Marrow Lane",        "+00-000-000-0000", "Pollux"),
    Bottom(),
    Blanks(0),
};

constexpr Line kStatements[] = {
    Top("VORN-Statements"),
    Row("VORN is a handful of people who still draw with the 256"),
    Row("colours of a VGA card and the 16 of the text screen. We"),
    Row("make pictures, ANSi art and music for the joy of it, and"),
    Row("we give them away in packs like this one."),
    Empty(),
    Row("Nothing in this pack is for sale. Copy it, spread it, put"),
    Row("it on your board, but keep it whole and unchanged: every"),
    Row("file belongs to the artist who made it."),
    Empty(),
    Row("Stay creative, and keep the line noise down!"),
    Bottom(),
};

constexpr Line kOtherInfo[] = {
    Top("Other-Info"),
    Row("Want to become a VORN distro site? Call one of the"),
    Row("regional headquarters and leave a note to the operator,"),
    Row("with your board's name, contact field and your handle."),
    Empty(),
    Row("Want to join VORN? Upload two samples of your work (a"),
    Row("picture, an ANSi or a module) to any of our boards, with"),
    Row("a few words about yourself. We answer every applicant."),
    Row("No lamers, no rippers, no exceptions."),
    Bottom(),
};

constexpr Line kGreetings[] = {
    Top("Greetingz"),
    Row("Greetings from VORN go out to:"),
    Empty(),
    Row("Pixel Tide  -  Ninefold  -  Ashen Loom  -  Quiet Static"),
    Row("Copper Moth  -  Lowland Art  -  Seventh Gate  -  Driftwood"),
    Row("Paperlight  -  Kiln  -  Obsidian Choir  -  Marble Sky"),
    Row("Northbound  -  Tinfoil Owls  -  Hexwood  -  Sunken Bell"),
    Row("and to everyone who still calls a board at night."),
    Bottom(),
};
// clang-format on

void WritePage(std::span<const Line> lines) {
  Check(ConsoleWrite("\x1b[2J"));
  for (const Line& line : lines) Check(ConsoleWriteLine(line.view()));
}

}  // namespace

void MoreKey() {
  Check(ConsoleWriteLine("VORN a KEY for MORE"));
  ReadKeyCode();
}

void InfoPages() {
  WritePage(kFacts);
  MoreKey();
  WritePage(kMembers);
  MoreKey();
  WritePage(kBoards);
  MoreKey();
  WritePage(kStatements);
  MoreKey();
  WritePage(kOtherInfo);
  MoreKey();
  WritePage(kGreetings);
  // The key that ends the last page stays in the buffer for whoever reads next.
  while (!KeyWaiting()) {
  }
}
