// mkicon OUTDIR [FONT]: the desktop icon, drawn as the pack's pictures are (a palette band and a
// VGA glyph), into OUTDIR/<N>x<N>/apps/galvero.png and OUTDIR/scalable/apps/galvero.svg of an
// icon theme folder. The drawing is laid out in units of a sixteenth of its side, so that each
// size is drawn with whole pixels: 32 px (2 px a unit) enlarged by whole multiples to 64, 128
// and 256, and 48 px drawn at 3 px a unit. The scalable one is the 32 px drawing as squares.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "machine/dac.h"
#include "pack/canvas.h"
#include "pack/png.h"
#include "posix/posix.h"

namespace {

constexpr int kUnits = 16;  // the drawing's side in units
constexpr int kBands = 32;  // the dusk's palette entries

const char kUsage[] = "usage: mkicon OUTDIR [FONT.psf.gz]\n";
const char kHelp[] =
    "Writes galvero's icon into the icon theme folder OUTDIR (32x32 to 256x256, and an SVG).\n"
    "  --help     this text\n"
    "  --version  the version\n";

// The icon at `unit` pixels a unit, in the canvas's top left corner.
pack::Canvas Draw(const pack::Font& font, int unit) {
  const int side = kUnits * unit;
  pack::Canvas c;
  // A dusk band, as the menu's pictures fade, behind a white G with its shadow: the glyph a
  // unit a pixel, the shadow half a unit down and right (a whole pixel at least).
  pack::Ramp(c, 16, kBands, {8, 4, 24}, {60, 20, 40});
  pack::BandGradient(c, 0, side, 16, kBands);
  c.palette[1] = {0, 0, 0};
  c.palette[2] = {63, 63, 63};
  const int x = 4 * unit, shadow = (unit + 1) / 2;
  pack::DrawText(c, font, x + shadow, shadow, "G", 1, unit);
  pack::DrawText(c, font, x, 0, "G", 2, unit);
  return c;
}

// 6-bit DAC components shown as 8-bit, as the adapter does.
std::uint32_t Colour(const pack::Canvas& c, int x, int y) {
  const pack::Rgb p = c.palette[c.At(x, y)];
  return std::uint32_t{machine::Expand6(p.r)} << 16 | std::uint32_t{machine::Expand6(p.g)} << 8 |
         machine::Expand6(p.b);
}

bool Folder(const std::string& folder, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) error = folder + ": " + ec.message();
  return !ec;
}

// The drawing of `side` pixels enlarged `scale` times, as OUTDIR/<N>x<N>/apps/galvero.png.
bool WritePng(const pack::Canvas& c, int side, int scale, const std::string& dir,
              std::string& error) {
  const int out = side * scale;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(out) * out * 3);
  for (int y = 0; y < out; ++y) {
    for (int x = 0; x < out; ++x) {
      const std::uint32_t p = Colour(c, x / scale, y / scale);
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p)});
    }
  }
  const std::string folder = dir + "/" + std::to_string(out) + "x" + std::to_string(out) + "/apps";
  return Folder(folder, error) && pack::WritePng(folder + "/galvero.png", out, out, rgb, error);
}

// The drawing of `side` pixels as an SVG of as many squares: a rectangle for each run of one
// colour along a row, drawn without smoothing so the pixels stay sharp at any size.
bool WriteSvg(const pack::Canvas& c, int side, const std::string& dir, std::string& error) {
  const std::string folder = dir + "/scalable/apps";
  if (!Folder(folder, error)) return false;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(side) + "\" height=\"" + std::to_string(side) +
                    "\" viewBox=\"0 0 " + std::to_string(side) + " " + std::to_string(side) +
                    "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side;) {
      int end = x + 1;
      while (end < side && c.At(end, y) == c.At(x, y)) ++end;
      char rect[96];
      std::snprintf(rect, sizeof rect,
                    "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%06x\"/>\n", x, y,
                    end - x, static_cast<unsigned>(Colour(c, x, y)));
      svg += rect;
      x = end;
    }
  }
  svg += "</svg>\n";
  const std::string path = folder + "/galvero.svg";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!(file << svg) || !file.flush()) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = posix::ToolArguments(argc, argv, "mkicon", kUsage, kHelp, 1, 2);
      code >= 0) {
    return code;
  }
  const char* font_path = argc == 3 ? argv[2] : machine::DefaultFontPath();
  pack::Font font;
  std::string error;
  if (!machine::LoadFont(font_path, font, error)) {
    std::fprintf(stderr, "mkicon: %s\n", error.c_str());
    return 1;
  }
  const std::string dir = argv[1];
  const pack::Canvas small = Draw(font, 2);
  const int side = kUnits * 2;
  bool ok = WriteSvg(small, side, dir, error);
  for (int scale : {1, 2, 4, 8}) ok = ok && WritePng(small, side, scale, dir, error);
  ok = ok && WritePng(Draw(font, 3), kUnits * 3, 1, dir, error);
  if (!ok) {
    std::fprintf(stderr, "mkicon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
