// The picture sent whole as an image: kitty graphics (zlib-compressed RGB in base64) or sixel.
#include "pc/terminal/termout.h"

#include <zlib.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <vector>

#include "pc/terminal/sequences.h"

namespace vgaterm::term {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < n) {
    const std::uint32_t v = (p[i] << 16) | (i + 1 < n ? p[i + 1] << 8 : 0);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

}  // namespace

void Screen::DrawKitty(const vga::State& s, std::string& out) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(vga::kWidth) * vga::kHeight * 3);
  std::uint8_t pal[256][3];
  for (int i = 0; i < 256; ++i) {
    pal[i][0] = vga::Expand6(s.dac[i].r);
    pal[i][1] = vga::Expand6(s.dac[i].g);
    pal[i][2] = vga::Expand6(s.dac[i].b);
  }
  for (std::size_t i = 0; i < s.pixels.size(); ++i) std::memcpy(&rgb[i * 3], pal[s.pixels[i]], 3);
  uLongf zlen = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<std::uint8_t> z(zlen);
  if (compress2(z.data(), &zlen, rgb.data(), static_cast<uLong>(rgb.size()), Z_BEST_SPEED) !=
      Z_OK) {
    return;
  }
  std::string b64;
  b64.reserve(zlen * 4 / 3 + 4);
  AppendBase64(b64, z.data(), zlen);
  MoveTo(place_.row, place_.col, out);
  // The same image and placement ids each time: a new picture replaces the old one in place.
  constexpr std::size_t kChunk = 4096;
  for (std::size_t pos = 0; pos < b64.size() || pos == 0; pos += kChunk) {
    const bool last = pos + kChunk >= b64.size();
    out += "\x1b_G";
    if (pos == 0) {
      out += "a=T,f=24,s=320,v=200,o=z,i=1,p=1,q=2,C=1,c=";
      AppendInt(out, place_.cols);
      out += ",r=";
      AppendInt(out, place_.rows);
      out += ',';
    }
    out += last ? "m=0;" : "m=1;";
    out.append(b64, pos, kChunk);
    out += "\x1b\\";
    if (b64.empty()) break;
  }
  image_shown_ = true;
}

void Screen::SixelColours(const vga::State& s, int w, int h, bool averaged,
                          std::bitset<256>& used, int (&percent)[256][3]) {
  std::vector<int>& sx = sixel_.sx;
  sx.resize(static_cast<std::size_t>(w));
  if (averaged) {
    std::uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = Rgb24(s.dac[i]);
    ScalePicture(s.pixels.data(), vga::kWidth, vga::kHeight, palette, w, h, sampling_, scaled_);
    std::vector<std::uint8_t>& indexed = sixel_.indexed;
    indexed.resize(scaled_.size());
    for (std::size_t i = 0; i < scaled_.size(); ++i) {
      const std::uint32_t c = scaled_[i];
      indexed[i] = static_cast<std::uint8_t>(Nearest256(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
      used.set(indexed[i]);
    }
    for (int x = 0; x < w; ++x) sx[x] = x;
    for (int i = 16; i < 256; ++i) {
      const std::uint32_t c = Rgb256(i);
      for (int k = 0; k < 3; ++k) {
        percent[i][k] = static_cast<int>(((c >> (16 - 8 * k) & 0xFF) * 100 + 127) / 255);
      }
    }
  } else {
    for (int x = 0; x < w; ++x) sx[x] = (2 * x + 1) * vga::kWidth / (2 * w);
    for (std::uint8_t p : s.pixels) used.set(p);
    for (int i = 0; i < 256; ++i) {
      percent[i][0] = (s.dac[i].r * 100 + 31) / 63;
      percent[i][1] = (s.dac[i].g * 100 + 31) / 63;
      percent[i][2] = (s.dac[i].b * 100 + 31) / 63;
    }
  }
}

void Screen::SixelBand(const std::uint8_t* const (&rows)[6], int n, std::string& out) {
  // Each colour's columns in order with the rows it covers there: a colour absent from most of
  // the band costs nothing for the columns it is absent from.
  std::vector<int>& present = sixel_.present;
  present.clear();
  const int w = static_cast<int>(sixel_.sx.size());
  for (int x = 0; x < w; ++x) {
    for (int k = 0; k < n; ++k) {
      const std::uint8_t c = rows[k][sixel_.sx[x]];
      std::vector<SixelRun>& r = sixel_.runs[c];
      if (r.empty()) present.push_back(c);
      if (!r.empty() && r.back().x == x) {
        r.back().bits |= static_cast<std::uint8_t>(1 << k);
      } else {
        r.push_back(SixelRun{x, static_cast<std::uint8_t>(1 << k)});
      }
    }
  }
  std::sort(present.begin(), present.end());
  auto emit = [&](char ch, int count) {
    if (count > 3) {
      out += '!';
      AppendInt(out, count);
      out += ch;
    } else {
      out.append(static_cast<std::size_t>(count), ch);
    }
  };
  bool first = true;
  for (int c : present) {
    if (!first) out += '$';
    first = false;
    out += '#';
    AppendInt(out, c);
    std::vector<SixelRun>& r = sixel_.runs[c];
    int x = 0;
    for (std::size_t i = 0; i < r.size();) {
      if (r[i].x > x) emit('?', r[i].x - x);  // columns without this colour
      std::size_t j = i + 1;
      while (j < r.size() && r[j].x == r[j - 1].x + 1 && r[j].bits == r[i].bits) ++j;
      emit(static_cast<char>(63 + r[i].bits), static_cast<int>(j - i));
      x = r[j - 1].x + 1;
      i = j;
    }
    r.clear();
  }
  out += '-';
}

void Screen::DrawSixel(const vga::State& s, std::string& out) {
  const int w = place_.width_px, h = place_.height_px;
  // Smaller than the picture, each sixel pixel is the mean of the picture's pixels it covers.
  // Means are no DAC entries, so they take the nearest entry of the xterm 256-colour palette,
  // whose cube and grey ramp are the registers then (numbered as its entries): 240 of them,
  // fewer than the 256 a picture of the DAC's colours may already use.
  const bool averaged = sampling_ == Sampling::kArea && (w < vga::kWidth || h < vga::kHeight);
  std::bitset<256> used;
  int percent[256][3];  // each register's red, green and blue in percent
  SixelColours(s, w, h, averaged, used, percent);

  MoveTo(place_.row, place_.col, out);
  out += "\x1bP9;1q\"1;1;";
  AppendInt(out, w);
  out += ';';
  AppendInt(out, h);
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    out += '#';
    AppendInt(out, i);
    out += ";2;";
    AppendInt(out, percent[i][0]);
    out += ';';
    AppendInt(out, percent[i][1]);
    out += ';';
    AppendInt(out, percent[i][2]);
  }
  // Each image row is a source row read through the column map: the picture's own rows at
  // nearest pixels, or the averaged image's rows as they are.
  auto source_row = [&](int y) -> const std::uint8_t* {
    if (averaged) return sixel_.indexed.data() + static_cast<std::size_t>(y) * w;
    return s.pixels.data() + ((2 * y + 1) * vga::kHeight / (2 * h)) * vga::kWidth;
  };
  for (int y0 = 0; y0 < h; y0 += 6) {
    const int n = std::min(6, h - y0);
    const std::uint8_t* rows[6] = {};
    for (int k = 0; k < n; ++k) rows[k] = source_row(y0 + k);
    SixelBand(rows, n, out);
  }
  out += "\x1b\\";
  cur_row_ = cur_col_ = -1;  // where sixel leaves the cursor varies between terminals
}

}  // namespace vgaterm::term
