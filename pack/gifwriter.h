// A GIF file described as data and written with giflib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width x height indices, row after row, top to bottom
  std::vector<Rgb8> local_colours;   // empty: the global table
  bool interlace = false;
  bool control = false;  // writes a graphics control extension with the three below
  int disposal = 0;      // 0 none, 1 leave, 2 background, 3 previous
  int delay_cs = 0;
  int transparent = -1;
};

struct GifPicture {
  int width = 0, height = 0;
  std::vector<Rgb8> global_colours;  // empty: none
  int background = 0;
  bool loop = false;  // the looping application extension, forever
  std::vector<GifFrame> frames;
};

// Colour tables are padded to the next power of two (2..256 entries). False with a reason.
bool WriteGif(const std::string& path, const GifPicture& picture, std::string& error);

}  // namespace pack
