// mkicon OUTDIR [FONT]: the desktop icon, drawn as the pack's pictures are (a palette band and a
// VGA glyph), into OUTDIR/<N>x<N>/apps/galvero.png of an icon theme folder. One 32x32 drawing,
// enlarged by whole multiples so its pixels stay sharp.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "machine/dac.h"
#include "pack/canvas.h"
#include "pack/png.h"
#include "posix/posix.h"

namespace {

constexpr int kSide = 32;

const char kUsage[] = "usage: mkicon OUTDIR [FONT.psf.gz]\n";
const char kHelp[] =
    "Writes galvero's icon into the icon theme folder OUTDIR (32x32 to 256x256).\n"
    "  --help     this text\n"
    "  --version  the version\n";

pack::Canvas Draw(const pack::Font& font) {
  pack::Canvas c;
  // A dusk band, as the menu's pictures fade, behind a white G with its shadow.
  pack::Ramp(c, 16, kSide, {8, 4, 24}, {60, 20, 40});
  pack::BandGradient(c, 0, kSide, 16, kSide);
  c.palette[1] = {0, 0, 0};
  c.palette[2] = {63, 63, 63};
  pack::DrawText(c, font, 9, 1, "G", 1, 2);
  pack::DrawText(c, font, 8, 0, "G", 2, 2);
  return c;
}

bool Write(const pack::Canvas& c, int scale, const std::string& dir, std::string& error) {
  const int side = kSide * scale;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // 6-bit DAC components shown as 8-bit, as the adapter does.
      const pack::Rgb p = c.palette[c.At(x / scale, y / scale)];
      rgb.insert(rgb.end(), {machine::Expand6(p.r), machine::Expand6(p.g), machine::Expand6(p.b)});
    }
  }
  const std::string folder =
      dir + "/" + std::to_string(side) + "x" + std::to_string(side) + "/apps";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder + ": " + ec.message();
    return false;
  }
  return pack::WritePng(folder + "/galvero.png", side, side, rgb, error);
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
  const pack::Canvas c = Draw(font);
  for (int scale : {1, 2, 4, 8}) {
    if (!Write(c, scale, argv[1], error)) {
      std::fprintf(stderr, "mkicon: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
