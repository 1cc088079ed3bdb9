// galvero-pack picture: any image SDL_image reads (PNG, JPEG, GIF, PCX, ...) made into a pack
// picture: 320x200 as the 4:3 monitor shows the mode (its pixels 1.2 times as tall as wide),
// at most 256 colours of the DAC's 6 bits chosen by libimagequant, in the pack's run-length
// format (the demo pack builder's encoder), no longer than the 65,000 bytes the menu reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packtool {

struct PictureOptions {
  bool crop = false;    // fill the screen, cutting what sticks out, rather than add black bars
  bool dither = true;
};

struct Picture {
  std::vector<std::uint8_t> file;  // the .vrn file
  int source_width = 0, source_height = 0;
  // Where the image is on the screen; the rest is black.
  int x = 0, y = 0, width = 0, height = 0;
  int colours = 0;  // palette entries used
};

// Reads the image in the file `in` and makes the picture. False with `error`.
bool MakePicture(const std::string& in, const PictureOptions& options, Picture& out,
                 std::string& error);

}  // namespace packtool
