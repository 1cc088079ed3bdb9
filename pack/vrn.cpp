/*
 * Turns a canvas into the bytes of a .vrn file and back. EncodeVrn appends rows of runs and then
 * the palette to a fixed header; DecodeVrn checks the size and dimensions before it walks the same
 * layout, and stops at the first fault it finds with a reason. In the pixel data of both, a byte
 * of 0xC0 or more in leading position is a run count, not a colour.
 */
#include "pack/vrn.h"

namespace pack {

namespace {

// Low byte first: 319 is stored as 0x3F, 0x01.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, int value) {
  out[at] = std::uint8_t(value & 0xFF);
  out[at + 1] = std::uint8_t(value >> 8);
}

int Get16(const std::vector<std::uint8_t>& in, std::size_t at) { return in[at] | in[at + 1] << 8; }

}  // namespace

std::vector<std::uint8_t> EncodeVrn(const Canvas& c) {
  std::vector<std::uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version: 256-colour palette at the end
  out[2] = 1;   // run-length encoding
  out[3] = 8;   // bits per pixel
  Put16(out, 8, kWidth - 1);
  Put16(out, 10, kHeight - 1);
  Put16(out, 12, 72);  // resolution, for programs that care
  Put16(out, 14, 72);
  out[65] = 1;  // planes
  Put16(out, 66, kWidth);
  Put16(out, 68, 1);  // palette is colour
  Put16(out, 70, kWidth);
  Put16(out, 72, kHeight);

  // Runs never cross a row's end: readers that decode row by row rely on it.
  for (int y = 0; y < kHeight; ++y) {
    int x = 0;
    while (x < kWidth) {
      std::uint8_t v = c.At(x, y);
      int n = 1;
      while (x + n < kWidth && n < 63 && c.At(x + n, y) == v) ++n;
      // A lone colour of 0xC0 or more would be read as a count, so it is written as a run of one:
      // 0xC5 becomes 0xC1 0xC5.
      if (n > 1 || v >= 0xC0) {
        out.push_back(std::uint8_t(0xC0 | n));
        out.push_back(v);
      } else {
        out.push_back(v);
      }
      x += n;
    }
  }

  out.push_back(12);
  for (const Rgb& p : c.palette) {
    // 63 becomes 252, and the decoder's shift by 2 restores it exactly.
    out.push_back(std::uint8_t((p.r & 63) << 2));
    out.push_back(std::uint8_t((p.g & 63) << 2));
    out.push_back(std::uint8_t((p.b & 63) << 2));
  }
  return out;
}

bool DecodeVrn(const std::vector<std::uint8_t>& file, Canvas& c, std::string& error) {
  // Comes first: the header reads and the subtraction for the palette's position rely on it.
  if (file.size() < 128 + 769) {
    error = "shorter than a header and a palette";
    return false;
  }
  if (file.size() > kMaxVrnBytes) {
    error = "longer than the menu program reads";
    return false;
  }
  int width = Get16(file, 8) - Get16(file, 4) + 1;
  int height = Get16(file, 10) - Get16(file, 6) + 1;
  if (width != kWidth || height != kHeight) {
    error = "not 320x200";
    return false;
  }
  std::size_t src = 128, end = file.size() - 768;
  for (int y = 0; y < kHeight; ++y) {
    int x = 0;
    while (x < kWidth) {
      if (src >= end) {
        error = "pixel data ends early";
        return false;
      }
      std::uint8_t b = file[src++];
      int n = 1;
      if (b >= 0xC0) {
        // A count of 0 paints nothing, but src has still moved on, so the loop ends.
        n = b & 0x3F;
        if (src >= end) {
          error = "run without a colour";
          return false;
        }
        b = file[src++];
      }
      if (x + n > kWidth) {
        error = "run crosses a row's end";
        return false;
      }
      for (int i = 0; i < n; ++i) c.At(x++, y) = b;
    }
  }
  for (int k = 0; k < 256; ++k) {
    const std::uint8_t* p = &file[end + 3 * k];
    c.palette[k] = {std::uint8_t(p[0] >> 2), std::uint8_t(p[1] >> 2), std::uint8_t(p[2] >> 2)};
  }
  return true;
}

}  // namespace pack
