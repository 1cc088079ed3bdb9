// GIF files written byte by byte, for shapes no encoder makes on its own: thousands of tiny
// images, stray control blocks, images past the screen's edge. Four colours at most.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gifbytes {

inline std::string U16(int v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }

// The header and a logical screen of w x h whose global table is black, white, red, blue;
// the background is entry `background`.
inline std::string Screen(int w, int h, int background = 0) {
  return "GIF89a" + U16(w) + U16(h) + std::string{char(0x81), char(background), 0} +
         std::string("\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\xFF", 12);
}

// A graphics control block (disposal 0-3, a pause in hundredths, a transparent entry or -1),
// `length` bytes long where a whole one has 4.
inline std::string Control(int disposal, int delay_cs, int transparent = -1, int length = 4) {
  std::string block = std::string{char(disposal << 2 | (transparent >= 0 ? 1 : 0))} +
                      U16(delay_cs) + char(transparent >= 0 ? transparent : 0);
  block.resize(std::size_t(length), '\0');
  return std::string{'!', char(0xF9), char(length)} + block + '\0';
}

// A comment extension of `blocks` full sub-blocks.
inline std::string Comment(int blocks) {
  std::string out = {'!', char(0xFE)};
  for (int i = 0; i < blocks; ++i) out += char(255) + std::string(255, 'c');
  return out + '\0';
}

// An image at (x, y) of w x h pixels (entries 0-3, row after row). The codes stay three bits
// wide: a clear code before every two pixels keeps the decoder's table from growing.
inline std::string Image(int x, int y, int w, int h, const std::vector<int>& pixels) {
  std::vector<int> codes;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(pixels[i]);
  }
  codes.push_back(5);
  std::string data;
  unsigned bits = 0, count = 0;
  for (int code : codes) {
    bits |= unsigned(code) << count;
    count += 3;
    while (count >= 8) {
      data += char(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data += char(bits & 0xFF);
  std::string out = "," + U16(x) + U16(y) + U16(w) + U16(h) + '\0' + '\2';
  for (std::size_t at = 0; at < data.size(); at += 255) {
    std::string block = data.substr(at, 255);
    out += char(block.size()) + block;
  }
  return out + '\0';
}

inline std::string Dot(int x, int y, int colour) { return Image(x, y, 1, 1, {colour}); }

// `count` white dots on a black 4096x4096 screen, each put back as it was ("restore
// previous") and none asking for a pause: one still frame of many images. 2,000 of them make
// a 46 KB file.
inline std::string RestoreStorm(int count) {
  std::string out = Screen(4096, 4096);
  for (int i = 0; i < count; ++i)
    out += Control(3, 0) + Dot(i * 37 % 4096, i * 53 % 4096, 1);
  return out + ';';
}

}  // namespace gifbytes
