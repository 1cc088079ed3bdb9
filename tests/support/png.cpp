/*
 * Decodes a PNG file into packed RGB bytes, reporting failure at either of libpng's two reading
 * steps.
 */
#include "tests/support/png.h"

#include <png.h>

namespace support {

bool ReadPng(const std::string& path, Image& out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on the format, so that is set first.
  out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  return true;
}

}  // namespace support
