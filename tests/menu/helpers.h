// Shared pieces of the menu tests: hand-made .vrn files and a fake PC with a fresh program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "tests/fake/fake.h"

namespace menutest {

// A .vrn file: header with the four size fields, the pixel bytes as given, then `palette`
// (768 bytes of 8-bit components) unless it is empty.
inline std::string Vrn(int xmin, int ymin, int xmax, int ymax, const std::string& pixels,
                       const std::string& palette) {
  std::string f(128, '\0');
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  auto put16 = [&f](int at, int v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  put16(4, xmin);
  put16(6, ymin);
  put16(8, xmax);
  put16(10, ymax);
  f += pixels;
  if (!palette.empty()) {
    f += '\x0C';
    f += palette;
  }
  return f;
}

// A palette whose colour k is (4k, 4k+1, 4k+2) mod 256 plus `salt`: each entry different.
inline std::string TestPalette(int salt = 0) {
  std::string p;
  for (int i = 0; i < 768; i++) p += static_cast<char>((i * 4 / 3 + salt * 7 + i % 3) & 0xFF);
  return p;
}

// A small picture whose pixels are all colour 1 and whose colour 1 is `tag` (red component, in
// 6-bit units): the DAC then tells which picture is shown.
inline std::string TaggedPicture(int tag) {
  std::string pal(768, '\0');
  pal[3] = static_cast<char>(tag << 2);
  return Vrn(0, 0, 3, 1, std::string(8, '\x01'), pal);
}

// Every picture the menu program shows, each with its own tag, in `pack`/menufile.
inline void WriteMenuPictures(const fake::Pack& pack) {
  const char* names[] = {"menu",  "ansi",  "gifs",  "music",  "vorn1",
                         "vorn2", "vorn3", "vorn4", "vornd1", "vornd2"};
  int tag = 1;
  for (const char* n : names)
    pack.Write(std::string("menufile/") + n + ".vrn", TaggedPicture(tag++));
  for (int i = 1; i <= 29; i++) {
    pack.Write("menufile/ss-" + std::to_string(i) + ".vrn", TaggedPicture(20 + i));
  }
}

// A fresh fake PC and program state: clock at `start_ms`, the picture buffer taken.
inline void FreshProgram(std::int64_t start_ms = 10 * 3600 * 1000) {
  fake::Reset(start_ms);
  PictureBuffer = static_cast<std::uint8_t*>(HeapAlloc(kPictureBufferBytes));
  PictureSize = 0;
  IdleStart = 0;
  MenuRunning = 0;
  SlideStop = 0;
}

// The picture names opened, without "menufile\" and ".vrn", in order.
inline std::vector<std::string> ShownPictures() {
  std::vector<std::string> out;
  for (const std::string& f : fake::OpenedFiles()) {
    std::string n = f;
    if (n.rfind("menufile\\", 0) == 0) n = n.substr(9);
    if (n.size() > 4 && n.substr(n.size() - 4) == ".vrn") n.resize(n.size() - 4);
    out.push_back(n);
  }
  return out;
}

}  // namespace menutest
