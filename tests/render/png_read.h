// Reading a PNG back as 0xFFRRGGBB pixels, through libpng's simplified API (any colour type).
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/adapter/render.h"

inline bool ReadPng(const std::string& path, vga::Frame& out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  for (std::size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = 0xFF000000u | (std::uint32_t{rgb[i * 3]} << 16) |
                    (std::uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  return true;
}
