#include "machine/font.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace machine {

namespace {

constexpr std::size_t kMaxFontFile = 1 << 20;  // console fonts are a few kilobytes

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The whole file, through zlib's gzread, which reads plain files as they are too.
bool ReadAll(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  errno = 0;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + (errno != 0 ? std::strerror(errno) : "cannot open");
    return false;
  }
  out.resize(kMaxFontFile + 1);
  const int n = gzread(f, out.data(), static_cast<unsigned>(out.size()));
  int zerr = 0;
  const char* msg = n < 0 ? gzerror(f, &zerr) : nullptr;
  const std::string zmsg = msg ? msg : "";
  gzclose(f);
  if (n < 0) {
    error = path + ": cannot read: " + zmsg;
    return false;
  }
  if (static_cast<std::size_t>(n) > kMaxFontFile) {
    error = path + ": too large for a console font";
    return false;
  }
  out.resize(static_cast<std::size_t>(n));
  return true;
}

}  // namespace

bool LoadFont(const std::string& path, Font& font, std::string& error, int height) {
  std::vector<std::uint8_t> d;
  if (!ReadAll(path, d, error)) return false;

  std::size_t offset = 0, count = 0, charsize = 0, width = 8, rows = 0;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    // PSF1: magic, mode (bit 0: 512 glyphs), bytes per glyph; glyphs are 8 pixels wide.
    count = (d[2] & 1) ? 512 : 256;
    charsize = rows = d[3];
    offset = 4;
  } else if (d.size() >= 32 && Le32(&d[0]) == 0x864AB572u) {
    // PSF2: magic, version, header size, flags, glyph count, bytes per glyph, height, width.
    offset = Le32(&d[8]);
    count = Le32(&d[16]);
    charsize = Le32(&d[20]);
    rows = Le32(&d[24]);
    width = Le32(&d[28]);
  } else {
    error = path + ": not a PSF font";
    return false;
  }
  if (width != 8 || (height != 0 && rows != static_cast<std::size_t>(height))) {
    error = path + (height != 0 ? ": glyphs are not 8x" + std::to_string(height)
                                : std::string(": glyphs are not 8 pixels wide"));
    return false;
  }
  if (rows < 1 || rows > sizeof font.glyphs[0] || charsize != rows) {
    error = path + ": glyphs of " + std::to_string(rows) + " rows are not supported";
    return false;
  }
  if (count < 256) {
    error = path + ": fewer than 256 glyphs";
    return false;
  }
  if (offset > d.size() || d.size() - offset < 256 * charsize) {
    error = path + ": file is truncated";
    return false;
  }
  font = Font{};
  font.height = static_cast<int>(rows);
  for (int g = 0; g < 256; ++g) std::memcpy(font.glyphs[g], &d[offset + g * charsize], rows);
  return true;
}

const char* DefaultFontPath() { return VGA_FONT; }

}  // namespace machine
