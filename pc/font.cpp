// PSF1 and PSF2 console fonts, plain or gzip-compressed (zlib's gzread reads both).
#include <zlib.h>

#include <cstring>
#include <vector>

#include "pc/render.h"

namespace vga {

namespace {

constexpr std::size_t kMaxFontFile = 1 << 20;  // console fonts are a few kilobytes

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool ReadAll(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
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

const char* DefaultFontPath() { return "/usr/share/consolefonts/default8x16.psf.gz"; }

bool LoadFont(const std::string& path, Font& font, std::string& error) {
  std::vector<std::uint8_t> d;
  if (!ReadAll(path, d, error)) return false;

  std::size_t offset = 0, count = 0, charsize = 0, width = 8, height = 0;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    // PSF1: magic, mode (bit 0: 512 glyphs), bytes per glyph; glyphs are 8 pixels wide.
    count = (d[2] & 1) ? 512 : 256;
    charsize = height = d[3];
    offset = 4;
  } else if (d.size() >= 32 && Le32(&d[0]) == 0x864AB572u) {
    // PSF2: magic, version, header size, flags, glyph count, bytes per glyph, height, width.
    offset = Le32(&d[8]);
    count = Le32(&d[16]);
    charsize = Le32(&d[20]);
    height = Le32(&d[24]);
    width = Le32(&d[28]);
  } else {
    error = path + ": not a PSF font";
    return false;
  }
  if (width != 8 || height != 16 || charsize != 16) {
    error = path + ": glyphs are not 8x16";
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
  std::memcpy(font.glyphs, &d[offset], 256 * 16);
  return true;
}

}  // namespace vga
