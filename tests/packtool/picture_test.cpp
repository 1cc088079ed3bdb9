// galvero-pack picture through the program. Its pictures are decoded by the menu program's own
// decoder (on the fake PC) and compared with the image as the 4:3 screen must show it: filling
// the screen, between black bars, or cut to fill with --crop.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/dac.h"
#include "menu/screen/screen.h"
#include "tests/fake/fake.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// An image's colour at (u, v), each 0 to 1 across it.
using Paint = std::function<Rgb(double u, double v)>;

void WritePng(const std::string& path, int width, int height, const Paint& paint) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const Rgb c = paint((x + 0.5) / width, (y + 0.5) / height);
      pixels.insert(pixels.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

// 8 by 6 blocks of colours, none of them black.
Rgb Blocks(double u, double v) {
  const int bx = int(u * 8), by = int(v * 6);
  return {40 + bx * 28, 40 + by * 36, 220 - bx * 12 - by * 10};
}

// A smooth field of far more colours than 256.
Rgb Field(double u, double v) {
  return {int(std::lround(255 * u)), int(std::lround(255 * v)),
          int(std::lround(255 * (1 - u) * (0.5 + v / 2)))};
}

// The screen as the menu program shows the picture: decoded into video memory, each pixel's
// colour through the DAC's 6 bits as the monitor shows them.
struct Screen {
  std::vector<Rgb> pixels = std::vector<Rgb>(kScreenWidth * kScreenHeight);
  std::vector<std::uint8_t> indices;
  const Rgb& At(int x, int y) const { return pixels[y * kScreenWidth + x]; }
};

Screen Shown(const std::string& vrn) {
  const std::vector<std::uint8_t> file = support::ReadBytes(vrn);
  Screen s;
  EXPECT_GE(file.size(), kHeaderBytes + kPaletteBytes);
  EXPECT_LE(file.size(), kPictureReadBytes);
  if (file.size() < kHeaderBytes + kPaletteBytes || file.size() > kPictureReadBytes) return s;
  fake::Reset();
  std::vector<std::uint8_t> buffer(kPictureBufferBytes);
  std::copy(file.begin(), file.end(), buffer.begin());
  PictureSize = static_cast<std::uint16_t>(file.size());
  DrawPicture(0, 0, buffer.data());
  std::uint8_t palette[kPaletteBytes];
  ExtractPalette(buffer.data() + file.size() - kPaletteBytes, palette);
  const std::uint8_t* video = fake::Pc().video;
  s.indices.assign(video, video + kVideoBytes);
  for (int i = 0; i < kVideoBytes; i++) {
    const std::uint8_t* p = palette + 3 * video[i];
    s.pixels[i] = {machine::Expand6(p[0]), machine::Expand6(p[1]), machine::Expand6(p[2])};
  }
  return s;
}

support::Result Picture(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {GALVERO_PACK_EXE, "picture"};
  argv.insert(argv.end(), args.begin(), args.end());
  return support::Run({.argv = argv}, 60000);
}

int Distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

bool Black(const Rgb& c) { return c.r == 0 && c.g == 0 && c.b == 0; }

class PackPicture : public ::testing::Test {
 protected:
  std::string Made(const std::string& name, int width, int height, const Paint& paint) {
    const std::string path = dir_ / name;
    WritePng(path, width, height, paint);
    return path;
  }
  support::ScratchDir dir_{"packpicture"};
};

// A 4:3 image fills the screen: pixel (x, y) shows the image at ((x + 0.5) / 320, (y + 0.5) /
// 200). Flat colours come out as they are, to the DAC's 6 bits; a field of more colours than
// the palette holds comes out close, dithered or not.
TEST_F(PackPicture, DecodesToTheImageScaledWithinTheQuantisationError) {
  const std::string blocks = Made("blocks.png", 640, 480, Blocks);
  const std::string field = Made("field.png", 640, 480, Field);
  ASSERT_EQ(Picture({blocks, dir_ / "blocks.vrn"}).exit_code, 0);
  const Screen b = Shown(dir_ / "blocks.vrn");
  for (int y = 0; y < kScreenHeight; y++) {
    for (int x = 0; x < kScreenWidth; x++) {
      const double u = (x + 0.5) / kScreenWidth, v = (y + 0.5) / kScreenHeight;
      // Not where the filter meets two blocks.
      const double fu = u * 8 - std::floor(u * 8), fv = v * 6 - std::floor(v * 6);
      if (fu < 0.1 || fu > 0.9 || fv < 0.1 || fv > 0.9) continue;
      ASSERT_LE(Distance(b.At(x, y), Blocks(u, v)), 3) << x << "," << y;
    }
  }

  double mean_patch[2] = {0, 0};
  for (const bool dither : {true, false}) {
    SCOPED_TRACE(dither ? "dithered" : "not dithered");
    std::vector<std::string> args = {field, dir_ / "field.vrn"};
    if (!dither) args.push_back("--no-dither");
    const support::Result r = Picture(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, dir_ / "field.vrn" + ": a 320x200 picture of 256 colours, " +
                         std::to_string(fs::file_size(dir_ / "field.vrn")) +
                         " bytes; the 640x480 image fills the screen\n");
    const Screen f = Shown(dir_ / "field.vrn");
    // Each 4x4 patch on average, and every pixel within a coarser bound.
    int worst_patch = 0, worst_pixel = 0, patches = 0;
    for (int y0 = 0; y0 < kScreenHeight; y0 += 4) {
      for (int x0 = 0; x0 < kScreenWidth; x0 += 4) {
        Rgb sum, want;
        for (int y = y0; y < y0 + 4; y++) {
          for (int x = x0; x < x0 + 4; x++) {
            const Rgb got = f.At(x, y);
            const Rgb ref = Field((x + 0.5) / kScreenWidth, (y + 0.5) / kScreenHeight);
            worst_pixel = std::max(worst_pixel, Distance(got, ref));
            sum = {sum.r + got.r, sum.g + got.g, sum.b + got.b};
            want = {want.r + ref.r, want.g + ref.g, want.b + ref.b};
          }
        }
        const int error = Distance(sum, want) / 16;
        worst_patch = std::max(worst_patch, error);
        mean_patch[dither] += error;
        patches++;
      }
    }
    mean_patch[dither] /= patches;
    EXPECT_LE(mean_patch[dither], dither ? 3 : 6);
    EXPECT_LE(worst_patch, 16);
    EXPECT_LE(worst_pixel, 32);
  }
  // Dithering is there to bring the colours of an area closer.
  EXPECT_LT(mean_patch[true], mean_patch[false]);
}

// Dithering mixes neighbouring colours, so neighbours differ far more often than with
// --no-dither, which gives each pixel its nearest colour.
TEST_F(PackPicture, NoDitherGivesTheNearestColoursOnly) {
  const std::string field = Made("field.png", 640, 480, Field);
  int changes[2] = {0, 0};
  for (const bool dither : {true, false}) {
    ASSERT_EQ(Picture(dither ? std::vector<std::string>{field, dir_ / "f.vrn"}
                             : std::vector<std::string>{"--no-dither", field, dir_ / "f.vrn"})
                  .exit_code,
              0);
    const Screen s = Shown(dir_ / "f.vrn");
    for (int i = 1; i < kVideoBytes; i++) changes[dither] += s.indices[i] != s.indices[i - 1];
  }
  EXPECT_GT(changes[true], 3 * changes[false]) << changes[true] << " " << changes[false];
}

TEST_F(PackPicture, FitsTheScreenAsTheMonitorShowsIt) {
  struct Case {
    int width, height;
    bool crop;
    int x, y, w, h;  // where the image must be; black around it
    const char* place;
  };
  const Case cases[] = {
      {640, 480, false, 0, 0, 320, 200, "fills the screen"},
      {320, 200, false, 0, 0, 320, 200, "fills the screen"},  // made for the mode
      {1280, 720, false, 0, 25, 320, 150, "between black bars above and below"},
      {480, 640, false, 70, 0, 180, 200, "between black bars left and right"},
      {1280, 720, true, 0, 0, 320, 200, "cut to fill the screen"},
      {480, 640, true, 0, 0, 320, 200, "cut to fill the screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.crop ? " --crop" : ""));
    // Blue in the middle; red at the sides that --crop cuts off (of 16:9, the outer eighths;
    // of 3:4, the outer eighths top and bottom).
    const bool wide = c.width > c.height;
    const std::string in = Made("in.png", c.width, c.height, [wide](double u, double v) {
      const double t = wide ? u : v;
      return t < 0.12 || t > 0.88 ? Rgb{230, 30, 30} : Rgb{30, 60, 230};
    });
    std::vector<std::string> args = {in, dir_ / "out.vrn"};
    if (c.crop) args.insert(args.begin(), "--crop");
    const support::Result r = Picture(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.place), std::string::npos) << r.out;
    const Screen s = Shown(dir_ / "out.vrn");
    int reds = 0;
    for (int y = 0; y < kScreenHeight; y++) {
      for (int x = 0; x < kScreenWidth; x++) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        ASSERT_EQ(Black(s.At(x, y)), !inside) << x << "," << y;
        reds += s.At(x, y).r > 128;
      }
    }
    if (c.crop) {
      EXPECT_EQ(reds, 0) << "cropped away";
    } else {
      EXPECT_GT(reds, 0);
    }
  }
}

// The formats SDL_image reads, each written by Pillow: the blocks come out as they are (JPEG's
// within its own loss).
TEST_F(PackPicture, ReadsPngJpegGifAndPcx) {
  const std::string blocks = Made("blocks.png", 640, 480, Blocks);
  const std::vector<std::string> kinds = {"png", "jpg", "gif", "pcx"};
  std::vector<std::string> argv = {PYTHON3_EXE, IMAGES_PY, "convert", blocks};
  for (const std::string& k : kinds) argv.push_back(dir_ / ("in." + k));
  ASSERT_EQ(support::Run({.argv = argv}).exit_code, 0);
  for (const std::string& k : kinds) {
    SCOPED_TRACE(k);
    const support::Result r = Picture({dir_ / ("in." + k), dir_ / "out.vrn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Screen s = Shown(dir_ / "out.vrn");
    int worst = 0;
    for (int by = 0; by < 6; by++) {
      for (int bx = 0; bx < 8; bx++) {
        // The middle of each block.
        const int x = int((bx + 0.5) * kScreenWidth / 8), y = int((by + 0.5) * kScreenHeight / 6);
        worst = std::max(worst, Distance(s.At(x, y), Blocks((bx + 0.5) / 8, (by + 0.5) / 6)));
      }
    }
    EXPECT_LE(worst, k == "jpg" ? 8 : 3);
  }
}

// Noise codes in runs of one: with 256 colours the file would pass the 65,000 bytes the menu
// reads, so it gets fewer, and the pack with it still checks.
TEST_F(PackPicture, StaysWithinWhatTheMenuReads) {
  std::uint32_t seed = 1;
  const std::string noise = Made("noise.png", 640, 480, [&seed](double, double) {
    seed = seed * 1664525 + 1013904223;
    return Rgb{int(seed >> 24), int((seed >> 16) & 255), int((seed >> 8) & 255)};
  });
  support::ScratchDir packs("packpicture");
  const std::string pack = packs / "pack";
  fs::copy(DEMO_PACK_DIR, pack, fs::copy_options::recursive);
  const support::Result r = Picture({noise, pack + "/menufile/menu.vrn"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LE(fs::file_size(pack + "/menufile/menu.vrn"), kPictureReadBytes);
  EXPECT_EQ(r.out.find("of 256 colours"), std::string::npos) << r.out;
  const support::Result check = support::Run({.argv = {GALVERO_PACK_EXE, "check", pack}});
  EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST_F(PackPicture, BadInputSaysWhyAndLeavesNothing) {
  support::WriteFile(dir_ / "notes.txt", "not an image\n");
  const std::string image = Made("in.png", 64, 48, Blocks);
  struct Case {
    std::string in, out, error;  // how standard error begins
  };
  const Case cases[] = {
      {dir_ / "notes.txt", dir_ / "out.vrn",
       "galvero-pack: " + dir_ / "notes.txt" + ": not an image SDL_image can read"},
      {dir_ / "missing.png", dir_ / "out.vrn",
       "galvero-pack: " + dir_ / "missing.png" + ": No such file or directory\n"},
      {dir_.path(), dir_ / "out.vrn", "galvero-pack: " + dir_.path() + ": Is a directory\n"},
      {image, dir_ / "no/out.vrn", "galvero-pack: " + dir_ / "no/out.vrn" +
                                       ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " " + c.out);
    const support::Result r = Picture({c.in, c.out});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.png", "notes.txt"}));
  }
}

}  // namespace
