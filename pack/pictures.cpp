/*
 * Paints the pack's pictures into a canvas as palette entries plus pixels that index them.
 * DrawNamedPicture resets the canvas and picks a scene by name: menus go through MenuScene,
 * opening and closing cards through TitleCard, numbered slides through DrawSlide. Each route sets
 * up the palette first and then paints from back to front, because later pixels replace earlier
 * ones. Nothing is kept between calls; the canvas carries all state, and the fixed palette slots
 * are what the helpers agree on.
 */
#include "pack/pictures.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <string_view>

namespace pack {

namespace {

// Palette layout shared by the pictures:
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 1;
constexpr std::uint8_t kShadow = 2;
constexpr std::uint8_t kKey = 3;    // the key of a menu entry
constexpr std::uint8_t kPanel = 4;  // behind the entries
constexpr std::uint8_t kBorder = 5;
constexpr std::uint8_t kStar = 6;
constexpr std::uint8_t kHill = 7;
constexpr std::uint8_t kHillFar = 8;
constexpr std::uint8_t kAccent = 9;
constexpr std::uint8_t kAccent2 = 10;
constexpr std::uint8_t kSky = 32;  // 64 entries of sky, top to bottom
constexpr int kSkyCount = 64;
constexpr std::uint8_t kLogo = 112;  // 48 entries of the logo's gradient
constexpr int kLogoCount = 48;
// The ranges are 32-95, 112-159 and 192-255. They must stay apart, or one ramp would recolour
// pixels drawn with another.
constexpr std::uint8_t kSpare = 192;  // 64 entries a picture may use as it likes

// A small repeatable generator: the pictures must come out the same on every build.
struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after very few steps, so they are dropped.
    return state >> 8;
  }
  // Gives 0 to n - 1; n must be above zero, as it is the divisor.
  int Below(int n) { return int(Next() % std::uint32_t(n)); }
};

// Has to run before a scene changes any of these entries, since it overwrites them. Components are
// 6-bit, 0 to 63.
void BasePalette(Canvas& c, Rgb sky_top, Rgb sky_bottom, Rgb logo_top, Rgb logo_bottom) {
  c.palette[kBlack] = {0, 0, 0};
  c.palette[kWhite] = {63, 63, 63};
  c.palette[kShadow] = {4, 4, 10};
  c.palette[kKey] = {63, 52, 12};
  c.palette[kPanel] = {6, 6, 18};
  c.palette[kBorder] = {30, 34, 56};
  c.palette[kStar] = {56, 56, 48};
  c.palette[kHill] = {3, 8, 6};
  c.palette[kHillFar] = {8, 14, 20};
  c.palette[kAccent] = {60, 24, 40};
  c.palette[kAccent2] = {20, 50, 58};
  Ramp(c, kSky, kSkyCount, sky_top, sky_bottom);
  Ramp(c, kLogo, kLogoCount, logo_top, logo_bottom);
}

void Stars(Canvas& c, std::uint32_t seed, int count, int max_y) {
  Lcg rng{seed};
  for (int i = 0; i < count; ++i) {
    // x is drawn before y; swapping the two would change the star field for a given seed.
    int x = rng.Below(kWidth), y = rng.Below(max_y);
    c.At(x, y) = kStar;
    // Every seventh star becomes a 2x2 block, 13 of them for a count of 90. The test keeps the
    // block inside the canvas and above max_y.
    if (i % 7 == 0 && x + 1 < kWidth && y + 1 < max_y) {  // a few brighter, bigger ones
      c.At(x + 1, y) = kWhite;
      c.At(x, y + 1) = kWhite;
      c.At(x + 1, y + 1) = kStar;
    }
  }
}

// Two rows of hills along the bottom, their outlines sums of sines.
void Hills(Canvas& c, int base_far, int base_near, double phase) {
  for (int x = 0; x < kWidth; ++x) {
    double far = base_far - 14 * std::sin(x * 0.021 + phase) - 6 * std::sin(x * 0.057 + 1.3);
    // The sines add at most 14 pixels either way. Where an outline falls below the last row, the
    // loop for that column draws nothing.
    double near = base_near - 10 * std::sin(x * 0.013 + 2.0 + phase) - 4 * std::sin(x * 0.07);
    for (int y = int(far); y < kHeight; ++y) c.At(x, y) = kHillFar;
    for (int y = int(near); y < kHeight; ++y) c.At(x, y) = kHill;
  }
}

// Text whose colour runs down the glyphs through the logo ramp.
void LogoText(Canvas& c, const Font& f, int y, std::string_view text, int scale) {
  int x0 = (kWidth - TextWidth(text, scale)) / 2;
  int h = f.height * scale;
  DrawText(c, f, x0 + scale, y + scale, text, kShadow, scale);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a code above 127 would otherwise index before the
    // table.
    const std::uint8_t* glyph = f.glyphs[static_cast<unsigned char>(text[i])];
    for (int row = 0; row < f.height; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[row] & (0x80 >> col))
          for (int sy = 0; sy < scale; ++sy) {
            // yy - y stays below h, so the ramp index stays below 48. With h = 16 the top line
            // gets entry 112 and the bottom one 112 + 15 * 48 / 16 = 157.
            int yy = y + row * scale + sy;
            FillRect(c, x0 + int(i) * 8 * scale + col * scale, yy, scale, 1,
                     std::uint8_t(kLogo + (yy - y) * kLogoCount / h));
          }
  }
}

// The border lies 2 pixels outside the given rectangle, so callers must leave that much room
// around it.
void Panel(Canvas& c, int x, int y, int w, int h) {
  FillRect(c, x - 2, y - 2, w + 4, h + 4, kBorder);
  FillRect(c, x, y, w, h, kPanel);
}

// "1 NIMBUS": the key in its own colour, the label in white.
void Entry(Canvas& c, const Font& f, int x, int y, std::string_view entry) {
  // An entry needs at least one character: substr(1) throws on an empty view. The label keeps its
  // leading space.
  std::string_view key = entry.substr(0, 1), label = entry.substr(1);
  DrawText(c, f, x + 1, y + 1, entry, kShadow);
  int w = DrawText(c, f, x, y, key, kKey);
  DrawText(c, f, x + w, y, label, kWhite);
}

// The seed places the stars and also shifts the hills, but times 0.001 the shift is tiny, so the
// menus share nearly one skyline.
void MenuScene(Canvas& c, const Font& f, std::string_view title, Rgb sky_top, Rgb sky_bottom,
               std::uint32_t seed) {
  BasePalette(c, sky_top, sky_bottom, {63, 60, 30}, {50, 16, 4});
  BandGradient(c, 0, kHeight, kSky, kSkyCount);
  Stars(c, seed, 90, 120);
  Hills(c, 176, 188, seed * 0.001);
  LogoText(c, f, 4, "VORN", 2);
  CentredText(c, f, 38, title, kWhite, kShadow);
}

void MainMenu(Canvas& c, const Font& f) {
  MenuScene(c, f, "ART PACK", {0, 0, 12}, {28, 10, 36}, 11);
  Panel(c, 96, 62, 128, 110);
  static constexpr std::string_view kEntries[] = {"1 ANSI ART", "2 GALLERY", "3 MUSIC", "4 INFO",
                                                  "5 EXIT"};
  for (int i = 0; i < 5; ++i) Entry(c, f, 112, 68 + 20 * i, kEntries[i]);
}

void ArtMenu(Canvas& c, const Font& f) {
  MenuScene(c, f, "ANSI ART", {0, 6, 10}, {10, 34, 30}, 23);
  // A few shaded blocks, as the art is made of.
  for (int i = 0; i < 6; ++i)
    FillRect(c, 20 + i * 48, 150 - i * 4, 40, 12, std::uint8_t(kSky + 10 * i));
  Panel(c, 96, 66, 128, 68);
  static constexpr std::string_view kEntries[] = {"1 THISTLE", "2 COBBLE", "3 BACK"};
  for (int i = 0; i < 3; ++i) Entry(c, f, 116, 72 + 20 * i, kEntries[i]);
}

void GalleryMenu(Canvas& c, const Font& f) {
  MenuScene(c, f, "GALLERY", {12, 0, 4}, {40, 20, 8}, 37);
  Panel(c, 24, 60, 272, 124);
  static constexpr std::string_view kLeft[] = {"1 NIMBUS", "2 TARKOS", "3 WILLOW", "4 QUARRY",
                                               "5 BEACON"};
  static constexpr std::string_view kRight[] = {"6 HARBOR", "7 GRYPHON", "8 LANTERN", "9 PILGRIM",
                                                "0 CORSAIR"};
  for (int i = 0; i < 5; ++i) {
    Entry(c, f, 44, 64 + 19 * i, kLeft[i]);
    Entry(c, f, 172, 64 + 19 * i, kRight[i]);
  }
  Entry(c, f, 128, 162, "E BACK");
}

void MusicMenu(Canvas& c, const Font& f) {
  MenuScene(c, f, "MUSIC", {0, 8, 4}, {8, 36, 44}, 53);
  Panel(c, 24, 60, 272, 124);
  static constexpr std::string_view kLeft[] = {"1 DRIFT", "2 LODESTAR", "3 MEADOW", "4 BRAMBLE",
                                               "5 CASCADE"};
  static constexpr std::string_view kRight[] = {"6 FERROUS", "7 TUNDRA", "8 SORREL", "9 ZEPHYR"};
  for (int i = 0; i < 5; ++i) Entry(c, f, 44, 64 + 19 * i, kLeft[i]);
  for (int i = 0; i < 4; ++i) Entry(c, f, 172, 64 + 19 * i, kRight[i]);
  Entry(c, f, 172, 64 + 19 * 4, "E BACK");
  // Level bars along the right edge.
  for (int i = 0; i < 8; ++i) {
    int h = 10 + int(20 * std::fabs(std::sin(i * 1.7)));
    FillRect(c, 300 + (i % 2) * 8, 40 + i * 2 - h / 4, 6, h / 2, kAccent2);
  }
}

// Opening and closing pictures: one line of big logo text and a smaller line over a scene.
void TitleCard(Canvas& c, const Font& f, std::string_view big, int big_scale,
               std::string_view small, Rgb sky_top, Rgb sky_bottom, Rgb logo_top, Rgb logo_bottom,
               bool sun, std::uint32_t seed) {
  BasePalette(c, sky_top, sky_bottom, logo_top, logo_bottom);
  BandGradient(c, 0, kHeight, kSky, kSkyCount);
  Stars(c, seed, 120, 110);
  if (sun) {
    // Must follow BasePalette, which sets this entry to another colour.
    c.palette[kAccent] = {63, 40, 12};
    FillCircle(c, 160, 150, 46, kAccent);
  }
  // Comes after the sun so that the hills hide its lower part.
  Hills(c, 160, 182, seed * 0.01);
  LogoText(c, f, 40, big, big_scale);
  CentredText(c, f, 40 + f.height * big_scale + 12, small, kWhite, kShadow);
}

}  // namespace

std::vector<std::string> PictureNames() {
  std::vector<std::string> names = {"menu",  "ansi",  "gifs",  "music",  "vorn1",
                                    "vorn2", "vorn3", "vorn4", "vornd1", "vornd2"};
  // The 29 here has to match the limit and the frame count in DrawNamedPicture.
  for (int i = 1; i <= 29; ++i) names.push_back("ss-" + std::to_string(i));
  return names;
}

void DrawSlide(int index, int count, const Font& f, Canvas& c) {
  // A single frame would divide by zero, so it takes t = 0.
  double t = count > 1 ? double(index) / (count - 1) : 0.0;
  // +1 .. -1, slowing towards both ends as a pendulum does, but never quite still, so the
  // turning frames still move.
  double swing = 0.85 * std::cos(std::numbers::pi * t) + 0.15 * (1 - 2 * t);
  // The sky warms a little as the bob passes the middle and cools at the ends.
  double warm = 1.0 - swing * swing;
  BasePalette(c, {0, 0, std::uint8_t(14 + 6 * warm)},
              {std::uint8_t(20 + 16 * warm), std::uint8_t(8 + 6 * warm), 30}, {63, 60, 30},
              {50, 16, 4});
  BandGradient(c, 0, 160, kSky, kSkyCount);
  // The fixed seed keeps the stars in place from frame to frame.
  Stars(c, 99, 80, 150);
  // Floor 192-207, shadow 212 and bob 224-231 share the spare range without overlapping.
  Ramp(c, kSpare, 16, {20, 14, 8}, {6, 4, 2});  // the floor
  BandGradient(c, 160, kHeight, kSpare, 16);

  constexpr int kPivotX = 160, kPivotY = 12, kLength = 128;
  double angle = 0.75 * swing;
  // At t = 0 the angle is 0.75 radians and the bob sits at (247, 106); at t = 0.5 it hangs at
  // (160, 140), where its radius of 16 still clears the floor at 160.
  int bx = kPivotX + int(std::lround(kLength * std::sin(angle)));
  int by = kPivotY + int(std::lround(kLength * std::cos(angle)));

  // Shadow on the floor: follows the bob along the floor.
  c.palette[kSpare + 20] = {4, 3, 2};
  for (int dy = -3; dy <= 3; ++dy) {
    // The rows form an ellipse: half is 18 at dy = 0, a row of 37 pixels, and 0 at dy = 3 or -3, a
    // single pixel.
    int half = int(std::sqrt(9.0 - dy * dy) * 6);
    FillRect(c, bx - half, 180 + dy, 2 * half + 1, 1, kSpare + 20);
  }
  FillRect(c, kPivotX - 20, kPivotY - 4, 40, 4, kBorder);
  Line(c, kPivotX, kPivotY, bx, by, 2, kStar);
  // The bob, lit from the top left.
  Ramp(c, kSpare + 32, 8, {63, 40, 10}, {30, 8, 2});
  for (int i = 0; i < 8; ++i)
    FillCircle(c, bx - i, by - i, 16 - 2 * i, std::uint8_t(kSpare + 39 - i));
  LogoText(c, f, 164, "VORN", 2);
}

bool DrawNamedPicture(const std::string& name, const Font& f, Canvas& c) {
  // Drops the pixels and palette of an earlier picture. This happens before the name is checked,
  // so a false return also leaves the canvas reset.
  c = Canvas{};
  if (name == "menu") {
    MainMenu(c, f);
  } else if (name == "ansi") {
    ArtMenu(c, f);
  } else if (name == "gifs") {
    GalleryMenu(c, f);
  } else if (name == "music") {
    MusicMenu(c, f);
  } else if (name == "vorn1") {
    TitleCard(c, f, "VORN", 5, "A FICTIONAL GROUP", {0, 0, 0}, {0, 4, 16}, {63, 63, 40},
              {40, 10, 2}, false, 1);
  } else if (name == "vorn2") {
    TitleCard(c, f, "PRESENTS", 3, "ITS FIRST ART PACK", {0, 0, 8}, {36, 12, 24}, {63, 56, 40},
              {40, 20, 40}, true, 2);
  } else if (name == "vorn3") {
    TitleCard(c, f, "ISSUE 1", 4, "ART - PICTURES - MUSIC", {0, 2, 10}, {16, 30, 40}, {40, 63, 63},
              {10, 20, 50}, false, 3);
  } else if (name == "vorn4") {
    TitleCard(c, f, "THANKS", 4, "FOR WATCHING", {8, 2, 0}, {50, 24, 8}, {63, 63, 50}, {50, 30, 10},
              true, 4);
  } else if (name == "vornd1") {
    TitleCard(c, f, "VORN", 5, "SEE YOU IN THE NEXT PACK", {0, 0, 4}, {20, 6, 30}, {63, 50, 63},
              {30, 10, 40}, false, 5);
  } else if (name == "vornd2") {
    TitleCard(c, f, "GOODBYE", 3, "", {0, 0, 0}, {6, 2, 10}, {50, 50, 50}, {12, 12, 20}, false, 6);
  } else if (name.rfind("ss-", 0) == 0) {
    int n = std::atoi(name.c_str() + 3);
    if (n < 1 || n > 29) return false;
    // Names count from 1, frames from 0: ss-1 has the bob far right, ss-29 far left.
    DrawSlide(n - 1, 29, f, c);
  } else {
    return false;
  }
  return true;
}

}  // namespace pack
