/*
 * Computes the gallery's images pixel by pixel from formulas, with no image data stored. Where a
 * colour table is built from joined ramps, a run of indices stands for one material, and a pixel
 * is the run's first index plus a shade. Pixels go into frames that start out filled with index 0,
 * and frames into a GifPicture in the order they are shown. The only randomness is a hash of the
 * coordinates, so every run gives the same pixels. GalleryPictures pairs each drawing function
 * with its file name, and a picture is drawn only when its make is called.
 */
#include "pack/gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace pack {

namespace {

// Limits the value before the cast, which would otherwise wrap: 300 becomes 255, not 44.
std::uint8_t Clamp8(double v) { return std::uint8_t(std::clamp(std::lround(v), 0l, 255l)); }

// t runs from 0 (all a) to 1 (all b). The differences are taken as int, so a falling channel
// works: 200 to 100 at t = 0.25 gives 175.
Rgb8 Mix(Rgb8 a, Rgb8 b, double t) {
  return {Clamp8(a.r + (b.r - a.r) * t), Clamp8(a.g + (b.g - a.g) * t),
          Clamp8(a.b + (b.b - a.b) * t)};
}

// Both end colours are included, hence the division by count - 1: 64 entries move in steps of
// 1/63. A count of 1 would divide by zero, so it yields `from` alone.
std::vector<Rgb8> Ramp(int count, Rgb8 from, Rgb8 to) {
  std::vector<Rgb8> out;
  for (int i = 0; i < count; ++i)
    out.push_back(Mix(from, to, count > 1 ? double(i) / (count - 1) : 0));
  return out;
}

// The first entry of b lands at index a.size(). The bases 64, 128 and 192 in the drawing functions
// rest on these lengths, so a ramp cannot change size without them.
std::vector<Rgb8> Join(std::vector<Rgb8> a, const std::vector<Rgb8>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Unsigned arithmetic makes overflow and negative coordinates wrap in a defined way.
std::uint32_t Hash(int x, int y) {
  std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Smooth value noise in 0..1.
double Noise(double x, double y) {
  // A plain cast would round towards zero; floor puts -0.5 in cell -1 with fraction 0.5, so the
  // noise has no seam at 0.
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  double fx = x - ix, fy = y - iy;
  auto v = [](int a, int b) { return (Hash(a, b) & 0xFFFF) / 65535.0; };
  // This easing curve is flat at 0 and 1, so neighbouring cells meet without a visible crease.
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  double top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * s(fx);
  double bot = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * s(fx);
  return top + (bot - top) * s(fy);
}

// Four layers, each twice as fine as the one before. The weights add up to 1, which keeps the sum
// within the range of Noise.
double Fractal(double x, double y) {
  return 0.5 * Noise(x, y) + 0.25 * Noise(2 * x, 2 * y) + 0.125 * Noise(4 * x, 4 * y) +
         0.125 * Noise(8 * x, 8 * y);
}

// A pixel that a drawing function leaves alone keeps index 0; Willow relies on this for its
// transparent parts.
GifFrame Full(int w, int h) {
  GifFrame f;
  f.width = w;
  f.height = h;
  f.pixels.assign(std::size_t(w) * h, 0);
  return f;
}

// 1: clouds over a blue sky, one global table of 256 colours.
GifPicture Nimbus() {
  GifPicture p{320, 200, {}, 0, false, {}};
  p.global_colours =
      Join(Ramp(128, {20, 50, 140}, {120, 170, 230}), Ramp(128, {150, 160, 190}, {255, 255, 255}));
  GifFrame f = Full(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The row term shifts the threshold, so clouds thicken downwards: noise must exceed about
      // 0.62 in the top row but only about 0.29 in the bottom one.
      double cloud = Fractal(x / 48.0, y / 30.0) - 0.45 + (y - 100) / 600.0;
      std::uint8_t sky = std::uint8_t(y * 127 / 199);
      // Cloud indices start at 128, the second ramp, and reach 255 once cloud passes about 0.32;
      // the min stops them from wrapping into the sky's half.
      f.pixels[y * 320 + x] = cloud > 0 ? std::uint8_t(128 + std::min(127.0, cloud * 400)) : sky;
    }
  p.frames.push_back(f);
  return p;
}

// 2: a ringed planet over a desert, stored interlaced.
GifPicture Tarkos() {
  GifPicture p{320, 200, {}, 0, false, {}};
  // Indices 0-63 are sky, 64-127 sand, 128-191 planet and 192-255 ring.
  p.global_colours =
      Join(Join(Ramp(64, {10, 0, 30}, {200, 80, 60}), Ramp(64, {60, 30, 10}, {230, 170, 90})),
           Join(Ramp(64, {40, 60, 90}, {220, 230, 255}), Ramp(64, {0, 0, 0}, {255, 240, 200})));
  GifFrame f = Full(320, 200);
  f.interlace = true;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      std::uint8_t& px = f.pixels[y * 320 + x];
      double dune = 140 + 12 * std::sin(x / 37.0) + 6 * std::sin(x / 11.0 + 1);
      double dx = x - 200, dy = y - 70, r2 = dx * dx + dy * dy;
      // The ring: an ellipse band, in front of the planet's lower half.
      double ring = (dx * dx) / (80.0 * 80.0) + (dy * dy) / (16.0 * 16.0);
      // The upper half of the band is dropped where it crosses the planet's disc, so it seems to
      // pass behind. The lower half stays, and is tested before the planet so that it covers it.
      bool in_ring = ring > 0.75 && ring < 1.0 && !(dy < 0 && r2 < 45 * 45);
      if (y > dune) {
        px = std::uint8_t(
            64 + std::clamp(int((y - dune) / 60.0 * 63 + Noise(x / 6.0, y / 3.0) * 10), 0, 63));
      } else if (in_ring) {
        px = std::uint8_t(192 + 30 + int(ring * 30));
      } else if (r2 < 45 * 45) {
        // Light comes from the upper left: shade rises as dx + dy falls, and the noise, stretched
        // along x, adds bands.
        double shade =
            std::clamp(0.3 + (-(dx + dy) / 45.0) * 0.5 + Noise(x / 8.0, y / 3.0) * 0.3, 0.0, 1.0);
        px = std::uint8_t(128 + int(shade * 63));
      } else {
        px = std::uint8_t(y * 63 / 140);
        // Roughly one sky pixel in 211 becomes a star, using the last entry of the ring's ramp.
        if (Hash(x, y) % 211 == 0) px = 255;
      }
    }
  p.frames.push_back(f);
  return p;
}

// 3: a willow drawn over a transparent colour on a smaller image; the rest is background.
GifPicture Willow() {
  GifPicture p{320, 200, {}, 1, false, {}};
  // Index 0 is the transparent entry and 1 the background colour, so the greens begin at 2 (62
  // entries, up to 63) and the bark at 64.
  p.global_colours = Join({{0, 0, 0}, {24, 40, 70}}, Join(Ramp(62, {10, 40, 10}, {150, 210, 90}),
                                                          Ramp(64, {40, 25, 10}, {120, 90, 50})));
  GifFrame f = Full(240, 170);
  f.left = 40;
  f.top = 20;
  f.control = true;
  f.transparent = 0;
  for (int y = 0; y < 170; ++y)
    for (int x = 0; x < 240; ++x) {
      std::uint8_t& px = f.pixels[y * 240 + x];
      double trunk = 120 + 6 * std::sin(y / 20.0);
      // The trunk widens downwards, from 6 pixels either side at row 60 to almost 14 at the
      // bottom.
      if (y > 60 && std::fabs(x - trunk) < 6 + (y - 60) / 14.0) {
        // The side left of the trunk's centre gets 12 more steps up the bark ramp and so looks
        // lit.
        px = std::uint8_t(64 +
                          std::min(63, int(Noise(x / 2.0, y / 8.0) * 50) + (x > trunk ? 0 : 12)));
        // Without this the fronds and grass below would be painted over the trunk.
        continue;
      }
      // Hanging fronds: vertical strands from an arc of branches.
      double crown = 40 + 0.004 * (x - 120) * (x - 120);
      // Depends on x alone, so a column is either strand or gap over its whole height.
      double strand = std::fabs(std::sin(x * 0.9));
      // The second noise coordinate is fixed, which gives each column one length: 30 to 100 rows
      // below the crown line.
      double reach = crown + 30 + 70 * Noise(x / 3.0, 0.5);
      if (y > crown - 30 && y < reach && strand > 0.55 && y > 10)
        px = std::uint8_t(2 + std::clamp(int((y - crown + 30) / 130.0 * 61), 0, 61));
      else if (y > 160)
        px = std::uint8_t(2 + 20);  // grass under the tree
    }
  p.frames.push_back(f);
  return p;
}

// 4: a terraced quarry at 640x480, larger than the screen.
GifPicture Quarry() {
  GifPicture p{640, 480, {}, 0, false, {}};
  // Indices 0-63 are sky, 64-127 ledges, 128-191 rock faces and 192-255 water.
  p.global_colours = Join(
      Join(Ramp(64, {110, 150, 210}, {210, 225, 240}), Ramp(64, {90, 70, 50}, {220, 200, 170})),
      Join(Ramp(64, {60, 60, 64}, {190, 190, 200}), Ramp(64, {20, 50, 60}, {60, 140, 150})));
  GifFrame f = Full(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      std::uint8_t& px = f.pixels[y * 640 + x];
      double rim = 120 + 20 * std::sin(x / 90.0);
      // 0 at the rim and just under 1 in the last row, whatever the rim's height in this column.
      double depth = (y - rim) / (480 - rim);
      double bowl = std::fabs(x - 320) / 320.0;
      if (y < rim) {
        px = std::uint8_t(y * 63 / 140);
      } else if (depth > 0.8 && bowl < 0.5) {
        px = std::uint8_t(192 + int(Noise(x / 20.0, y / 5.0) * 63));  // water at the bottom
      } else {
        // The whole part numbers the terrace and the first 0.3 of the fraction is its face. Depth
        // 0.5 with bowl 0.5 gives 4.5 + 1.5 = 6, a face of terrace 6 with index 128 + 44 plus
        // grain. The bowl term makes the terraces climb towards the sides.
        int terrace = int(depth * 9 + bowl * 3);
        bool face = std::fmod(depth * 9 + bowl * 3, 1.0) < 0.3;
        double grain = Noise(x / 4.0, y / 2.0) * 20;
        px = face ? std::uint8_t(128 + std::clamp(int(20 + terrace * 4 + grain), 0, 63))
                  : std::uint8_t(64 + std::clamp(int(60 - terrace * 5 + grain - 10), 0, 63));
      }
    }
  p.frames.push_back(f);
  return p;
}

// 5: a lighthouse whose beam sweeps round: the scene once, then only the beam, each beam frame
// drawn over transparency and taken away again (dispose to previous) before the next.
GifPicture Beacon() {
  GifPicture p{320, 200, {}, 0, true, {}};
  p.global_colours = Join(
      Join(Ramp(64, {0, 0, 20}, {30, 40, 90}), Ramp(64, {0, 20, 40}, {20, 60, 110})),
      Join(Ramp(64, {40, 30, 30}, {240, 230, 220}), Ramp(64, {120, 110, 40}, {255, 250, 200})));
  GifFrame scene = Full(320, 200);
  scene.control = true;
  // The scene has to stay on screen, since the beam frames are transparent apart from the beam
  // itself.
  scene.disposal = 1;
  scene.delay_cs = 8;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      std::uint8_t& px = scene.pixels[y * 320 + x];
      if (y > 150) {
        px = std::uint8_t(64 + std::clamp(int((y - 150) + Noise(x / 10.0, y) * 12), 0, 63));
      } else if (x > 150 && x < 170 && y > 60) {
        bool stripe = ((y - 60) / 15) % 2 == 0;
        px = std::uint8_t(stripe ? 128 + 60 - (x - 150) * 2 : 128 + 10);
      } else if (x > 146 && x < 174 && y > 48 && y <= 60) {
        px = std::uint8_t(192 + 40);  // the lamp room
      } else {
        px = std::uint8_t(y * 63 / 150);
        if (Hash(x, y) % 173 == 0) px = 190;
      }
    }
  p.frames.push_back(scene);

  constexpr int kBeams = 12;
  for (int i = 0; i < kBeams; ++i) {
    // Twelve steps of 30 degrees; the last stops one step short of the full turn, where the loop
    // starts again.
    double a = std::numbers::pi * 2 * i / kBeams;
    GifFrame beam = Full(320, 60);
    beam.top = 0;
    beam.control = true;
    beam.disposal = 3;
    beam.delay_cs = 8;
    beam.transparent = 255;
    double reach = std::cos(a);  // the beam's apparent length: full when sideways
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 320; ++x) {
        double dx = x - 160, dy = y - 54;
        // Mirrors the distance when the beam points left, so one test serves both directions.
        double along = dx * (reach >= 0 ? 1 : -1);
        // The beam starts 10 pixels from the lamp, tilts up slightly and widens: 100 pixels out
        // its centre is 5 rows higher and it reaches 8 rows either side.
        bool lit = along > 10 && along < 10 + 150 * std::fabs(reach) + 10 &&
                   std::fabs(dy + along * 0.05) < 2 + along * 0.06;
        // A lit pixel has along above 10, so at least 2 is subtracted and the index stays at 253
        // or below, clear of the transparent 255.
        beam.pixels[y * 320 + x] = lit ? std::uint8_t(192 + 63 - int(along / 5)) : 255;
      }
    p.frames.push_back(beam);
  }
  return p;
}

// 6: a harbour in four quarters, each with its own local colour table of 64 colours.
GifPicture Harbor() {
  // The four quarters cover the whole screen and carry their own tables, so no pixel uses these
  // two global colours.
  GifPicture p{320, 200, {{0, 0, 0}, {10, 20, 40}}, 0, false, {}};
  const Rgb8 kFrom[] = {{30, 10, 60}, {200, 90, 30}, {10, 40, 80}, {20, 70, 90}};
  const Rgb8 kTo[] = {{250, 150, 120}, {255, 230, 160}, {80, 140, 200}, {150, 220, 230}};
  for (int q = 0; q < 4; ++q) {
    GifFrame f = Full(160, 100);
    f.left = (q % 2) * 160;
    f.top = (q / 2) * 100;
    f.local_colours = Ramp(64, kFrom[q], kTo[q]);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 160; ++x) {
        // Screen coordinates, so that boats and ripples run on across the seams between quarters.
        int gx = f.left + x, gy = f.top + y;
        double v;
        if (gy < 100) {  // sky, with masts of boats against it
          v = gy / 100.0 * 0.7;
          // Every 47 columns a one-pixel mast rises from row 99 to row 41, above a hull 16 pixels
          // wide in the last rows of sky.
          bool mast = (gx % 47 == 13 && gy > 40) || (gx % 47 > 5 && gx % 47 < 22 && gy > 90);
          if (mast) v = 0.05;
        } else {  // water, rippled
          v = 0.3 + 0.5 * Noise(gx / 12.0, gy / 2.0) + 0.2 * std::sin(gy * 0.8);
        }
        f.pixels[y * 160 + x] = std::uint8_t(std::clamp(int(v * 63), 0, 63));
      }
    p.frames.push_back(f);
  }
  return p;
}

// 7: a 16-colour heraldic shield, smaller than the screen.
GifPicture Gryphon() {
  GifPicture p{200, 150, {}, 0, false, {}};
  p.global_colours = {{0, 0, 0},       {170, 20, 20},   {230, 190, 40},  {250, 240, 200},
                      {20, 40, 140},   {90, 10, 10},    {120, 90, 10},   {60, 60, 60},
                      {130, 130, 130}, {255, 255, 255}, {30, 90, 30},    {200, 120, 40},
                      {80, 30, 100},   {10, 10, 50},    {180, 180, 220}, {100, 160, 255}};
  GifFrame f = Full(200, 150);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      std::uint8_t& px = f.pixels[y * 200 + x];
      double dx = std::fabs(x - 100.0);
      // Straight sides down to row 90, then a half ellipse closing at row 145: row 123 gives 60 *
      // 0.8 = 48. The max keeps the root's argument from going negative below that.
      double edge =
          y < 90 ? 60 : 60 * std::sqrt(std::max(0.0, 1 - (y - 90) / 55.0 * (y - 90) / 55.0));
      if (y < 15 || y > 145 || dx > edge + 4) {
        px = std::uint8_t(13 + ((x / 10 + y / 10) % 2));  // chequered field
      } else if (dx > edge) {
        px = 2;  // gold rim
      } else {
        // A band 9 rows either side of a line that runs from row 40 at the shield's edges to row
        // 88 in the middle.
        bool chevron = std::fabs((y - 40) - (60 - dx) * 0.8) < 9;
        double cx = x - 100.0, cy = y - 95.0;
        bool roundel = cx * cx + cy * cy < 18 * 18;
        // The order of the tests is the stacking order: roundel over chevron over the two halves
        // of the field.
        px = roundel ? 3 : chevron ? 2 : (x < 100 ? 1 : 5);
        if (roundel && cx * cx + cy * cy > 14 * 14) px = 6;
      }
    }
  p.frames.push_back(f);
  return p;
}

// 8: a lantern whose flame flickers: each frame redraws the lamp, then is cleared to the
// background (dispose to background) before the next, with uneven delays.
GifPicture Lantern() {
  GifPicture p{320, 200, {}, 0, true, {}};
  // Index 0 is both background and transparent, 1-63 are glass, 64-127 metal and 128-255 flame.
  p.global_colours =
      Join(Join({{8, 6, 14}}, Ramp(63, {20, 14, 30}, {70, 50, 60})),
           Join(Ramp(64, {40, 30, 20}, {200, 170, 90}), Ramp(128, {120, 20, 0}, {255, 250, 200})));
  static constexpr int kDelays[] = {12, 7, 15, 9, 11, 6};
  for (int i = 0; i < 6; ++i) {
    GifFrame f = Full(100, 140);
    f.left = 110;
    f.top = 30;
    f.control = true;
    // Clearing removes the whole lantern, so each frame has to draw all of it and not only the
    // flame.
    f.disposal = 2;
    f.delay_cs = kDelays[i];
    f.transparent = 0;
    double flicker = 0.8 + 0.2 * std::sin(i * 2.1);
    for (int y = 0; y < 140; ++y)
      for (int x = 0; x < 100; ++x) {
        std::uint8_t& px = f.pixels[y * 100 + x];
        double dx = x - 50.0, dy = y - 80.0;
        bool frame = (std::fabs(dx) > 30 && std::fabs(dx) < 34 && y > 30 && y < 130) ||
                     (y > 126 && y < 134 && std::fabs(dx) < 40) ||
                     (y > 24 && y < 32 && std::fabs(dx) < 36) ||
                     (y < 24 && std::fabs(dx - 0) < 3) || (y < 6 && std::fabs(dx) < 12);
        // Bends the flame sideways by a sine along its height; i moves the wave on by one radian
        // per frame.
        double fx = dx / (10 * flicker) + 0.25 * std::sin(i + dy / 8.0);
        double fy = (dy + 10) / (28 * flicker);
        // The smaller weight above the centre stretches the tip: at flicker 1 the flame reaches
        // about 36 rows up but only about 20 down.
        double flame = fx * fx + fy * fy * (fy < 0 ? 0.6 : 2.0);
        double glow = dx * dx + (dy + 10) * (dy + 10);
        if (frame)
          px = std::uint8_t(64 + 20 + int(Noise(x / 3.0, y / 3.0) * 40));
        else if (flame < 1.0)
          px = std::uint8_t(128 + 127 - int(flame * 100));
        else if (std::fabs(dx) < 30 && y > 30 && y < 126)
          px = std::uint8_t(1 + std::clamp(int(62 - std::sqrt(glow) * flicker), 0,
                                           62));  // glass, lit from inside
        else
          px = 0;
      }
    p.frames.push_back(f);
  }
  return p;
}

// 9: two colours only: a pilgrim's road to the mountains in ordered dither.
GifPicture Pilgrim() {
  GifPicture p{320, 200, {{16, 12, 8}, {240, 228, 200}}, 0, false, {}};
  // Thresholds 0 to 15, each once per 4x4 tile, spread so that neighbouring values lie apart.
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  GifFrame f = Full(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double mountain = 90 - 40 * std::fabs(std::sin(x / 60.0)) - 10 * Noise(x / 15.0, 0.3);
      // The road is first drawn at row 110, 8 pixels either side of its centre, and grows to about
      // 79 at the bottom.
      double road_half = (y - 100) * 0.8;
      double v;
      if (y < mountain)
        v = 0.85 - y / 400.0;
      else if (y < 110)
        v = 0.35 + 0.2 * Noise(x / 10.0, y / 10.0);
      else if (std::fabs(x - 160 - (y - 110) * 0.3) < road_half)
        v = 0.75;
      else
        v = 0.2 + 0.25 * Noise(x / 6.0, y / 6.0);
      // v is the share of light pixels in a tile: 0.75 gives 12, which exceeds k + 0.5 for k = 0
      // to 11, so 12 of 16 are lit.
      f.pixels[y * 320 + x] = v * 16 > kBayer[y % 4][x % 4] + 0.5 ? 1 : 0;
    }
  p.frames.push_back(f);
  return p;
}

// 10: a ship at sunset in eight bands, each with its own 64-colour table: 512 colours in all,
// more than one palette holds.
GifPicture Corsair() {
  GifPicture p{320, 200, {}, 0, false, {}};
  for (int band = 0; band < 8; ++band) {
    GifFrame f = Full(320, 25);
    f.top = band * 25;
    // 0 for the top band and 1 for the bottom one, so both ends of the ramp shift gradually from
    // sunset to sea colours.
    double t = band / 7.0;
    f.local_colours =
        Ramp(64, Mix({60, 10, 50}, {0, 20, 50}, t), Mix({255, 180, 80}, {80, 150, 200}, t));
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 320; ++x) {
        // The scene is computed in screen rows, so shapes continue from band to band though the
        // tables change.
        int gy = f.top + y;
        double sun = std::hypot(x - 230.0, gy - 95.0);
        // The sky fades with distance from the sun at (230, 95). Below row 100 the rippled
        // reflection dies out 120 columns to either side of it.
        double v = gy < 100 ? 0.1 + 0.85 * std::max(0.0, 1 - sun / 260.0) - gy / 1000.0
                            : 0.3 + 0.4 * Noise(x / 16.0, gy / 2.0) *
                                        (1 - std::min(1.0, std::fabs(x - 230.0) / 120));
        // The ship: a hull and two sails in silhouette.
        bool hull = gy > 100 && gy < 112 && x > 60 && x < 150 && gy - 100 < (x - 60) * 0.5 + 8;
        // Two triangles with their tips at rows 40 and 55, widening downwards by 0.3 and 0.25
        // pixels a side per row.
        bool sail = (std::fabs(x - 90.0) < (gy - 40) * 0.3 && gy > 40 && gy < 98) ||
                    (std::fabs(x - 125.0) < (gy - 55) * 0.25 && gy > 55 && gy < 98);
        if (hull || sail) v = 0.02;
        f.pixels[y * 320 + x] = std::uint8_t(std::clamp(int(v * 63), 0, 63));
      }
    p.frames.push_back(f);
  }
  return p;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<GalleryPicture>& GalleryPictures() {
  static const std::vector<GalleryPicture> kPictures = {
      {"nimbus.gif", "global table", Nimbus},
      {"tarkos.gif", "interlaced", Tarkos},
      {"willow.gif", "transparency over the background", Willow},
      {"quarry.gif", "larger than the screen", Quarry},
      {"beacon.gif", "animated, dispose to previous", Beacon},
      {"harbor.gif", "local colour tables", Harbor},
      {"gryphon.gif", "16 colours, smaller than the screen", Gryphon},
      {"lantern.gif", "animated, dispose to background", Lantern},
      {"pilgrim.gif", "two colours", Pilgrim},
      {"corsair.gif", "more than 256 colours over local tables", Corsair},
  };
  return kPictures;
}

}  // namespace pack
