// PNG output through libpng: 8-bit RGB, written beside the target and renamed into place so a
// failed write leaves no partial file.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/adapter/render.h"

namespace vga {

namespace {

// Kept free of C++ objects with destructors: libpng reports errors by longjmp.
bool WritePng(FILE* f, const Frame& frame, const std::uint8_t* const* rows, char* msg,
              std::size_t msg_len) {
  // With null handlers libpng uses its default error handler, which prints to stderr and then
  // jumps to the setjmp below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    std::snprintf(msg, msg_len, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 on the first pass and nonzero when a later libpng call fails, so this one
  // branch cleans up for both cases. png and info are not changed after it, so they are still
  // valid after the jump.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(msg, msg_len, "libpng failed to write the image");
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // libpng's parameter is not const, but writing only reads the rows.
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool SavePng(const std::string& path, const Frame& frame, std::string& error) {
  // Signs are checked before the casts; the exact size match keeps every row pointer below inside
  // the buffer.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) {
    error = path + ": empty or inconsistent frame";
    return false;
  }
  std::vector<std::uint8_t> rgb(frame.pixels.size() * 3);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const std::uint32_t p = frame.pixels[i];
    // The top byte is dropped: 0xFFAA5500 becomes AA 55 00.
    rgb[i * 3 + 0] = static_cast<std::uint8_t>(p >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(p);
  }
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(frame.height));
  // The rows point into rgb, which must not be resized from here on. At width 320, row 1 starts at
  // byte 960.
  for (int y = 0; y < frame.height; ++y) rows[y] = &rgb[static_cast<std::size_t>(y) * frame.width * 3];

  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  char msg[128] = "";
  bool ok = WritePng(f, frame, rows.data(), msg, sizeof msg);
  // Closing flushes buffered data, so a full disk may show only here. An earlier libpng message is
  // kept.
  if (std::fclose(f) != 0 && ok) {
    std::snprintf(msg, sizeof msg, "%s", std::strerror(errno));
    ok = false;
  }
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::snprintf(msg, sizeof msg, "%s", std::strerror(errno));
    ok = false;
  }
  if (!ok) {
    std::remove(tmp.c_str());
    error = path + ": " + msg;
  }
  return ok;
}

}  // namespace vga
