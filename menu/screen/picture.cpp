// Picture screens: a .vrn file is a 128-byte header, run-length pixel rows and a 768-byte
// palette at the end (the 8-bit single-plane PCX layout). The file goes into PictureBuffer in one
// read, its palette into the DAC, then its pixels straight into video memory.
//
// The pack's pictures fit the screen at (0, 0); anything else is decoded within two bounds:
// - the source: only the bytes read (PictureSize). A file of fewer than 12 bytes has no size
//   fields and draws nothing. Rows that need more bytes than the pixel data has go on into the
//   palette, as they always did; once the bytes read run out the decode stops (a run byte
//   without its colour byte writes nothing) and the rest of the screen stays as it was.
// - the destination: the screen. Each row starts at its own place, 320·(y + row) + x, and
//   writes only up to the end of its screen row (a run that passes the picture's right edge is
//   still written there, as far as column 319); rows below row 199 are not decoded. The last
//   row of a picture that fits the screen's width is the exception: no row follows to write
//   over what a run leaves past column 319, so the run goes on into the rows below, up to the
//   end of video memory, as the rules write it. A picture wider or taller than the screen
//   shows its top-left 320×200 part; a width below 1 (Xmax below Xmin) draws nothing.
// The palette is the last 768 bytes read, even where they overlap the header; a file shorter
// than 768 bytes has none, and its colours go black.
#include <algorithm>
#include <cstring>

#include "menu/screen/screen.h"
#include "platform/platform.h"

std::uint8_t* PictureBuffer;
std::uint16_t PictureSize;
std::uint8_t Palette[kPaletteBytes];

namespace {

int Field16(const std::uint8_t* header, int offset) {
  return header[offset] | (header[offset + 1] << 8);
}

constexpr std::size_t kVideo = kVideoBytes;

constexpr std::uint64_t Spread(std::uint8_t c) { return 0x0101010101010101ull * c; }

// Stores the colour over at least n (at most 63) bytes: 16 of them, or 64 for a longer run.
inline void FillOver(std::uint8_t* p, std::uint8_t c, std::size_t n) {
  const std::uint64_t w16[2] = {Spread(c), Spread(c)};
  std::memcpy(p, w16, 16);
  if (n > 16) {
    std::memcpy(p + 16, w16, 16);
    std::memcpy(p + 32, w16, 16);
    std::memcpy(p + 48, w16, 16);
  }
}

// One code of the pixel data: a colour byte below 192 is one pixel; a byte 192 + n is a run of n
// pixels of the colour in the byte after it. `s` is moved past the code, whose bytes the caller
// knows are there.
struct Code {
  std::uint8_t colour;
  std::size_t count;
};

inline Code TakeCode(const std::uint8_t*& s) {
  const std::uint8_t b = s[0];
  const bool run = b >= 192;
  const Code code = {run ? s[1] : b, run ? b - 192u : 1u};
  s += run ? 2 : 1;
  return code;
}

// The bytes of the code at `s` are all before `s_end`.
inline bool CodeWhole(const std::uint8_t* s, const std::uint8_t* s_end) {
  return s < s_end && (s[0] < 192 || s + 1 < s_end);
}

// Stores the colour over exactly n bytes, in overlapping word stores (a byte loop here becomes
// a slow string instruction).
inline void FillExact(std::uint8_t* p, std::uint8_t c, std::size_t n) {
  const std::uint64_t w = Spread(c);
  if (n >= 8) {
    for (std::size_t k = 0; k + 8 < n; k += 8) std::memcpy(p + k, &w, 8);
    std::memcpy(p + n - 8, &w, 8);
  } else if (n >= 4) {
    std::memcpy(p, &w, 4);
    std::memcpy(p + n - 4, &w, 4);
  } else if (n >= 2) {
    std::memcpy(p, &w, 2);
    std::memcpy(p + n - 2, &w, 2);
  } else if (n == 1) {
    *p = c;
  }
}

}  // namespace

void LoadPicture(std::string_view file_name) {
  // Read-only: a pack on a CD or a read-only mount must show its pictures.
  DosFile f;
  Check(FileOpen(f, file_name, FileMode::kRead));
  std::size_t got = 0;
  Check(FileRead(f, PictureBuffer, kPictureReadBytes, got));
  PictureSize = static_cast<std::uint16_t>(got);
  Check(FileClose(f));
}

void ExtractPalette(const std::uint8_t* source, std::uint8_t* destination) {
  for (std::size_t i = 0; i < kPaletteBytes; i++) destination[i] = source[i] >> 2;
}

void ExtractPictureColours() {
  if (PictureSize >= kPaletteBytes) {
    ExtractPalette(PictureBuffer + (PictureSize - kPaletteBytes), Palette);
  } else {
    std::memset(Palette, 0, sizeof Palette);
  }
}

void SetPalette(const std::uint8_t* palette) {
  OutPort(kDacWriteIndex, 0);
  for (std::size_t i = 0; i < kPaletteBytes; i++) OutPort(kDacData, palette[i]);
}

bool DecodeRow(std::size_t count, const std::uint8_t* buffer, std::size_t source_end,
               std::size_t& source, std::size_t& dest, std::size_t dest_limit) {
  std::uint8_t* video = VideoMemory();
  const std::uint8_t* s = buffer + source;
  const std::uint8_t* s_end = buffer + source_end;
  std::size_t d = dest;
  const std::size_t end = dest + count;
  dest_limit = std::min(dest_limit, kVideo);

  // Fast path, for rows that lie on their screen row: every code becomes a colour and a count
  // without a branch on its kind, and the colour is stored 16 bytes at a time (64 for a run of
  // more than 16). The bytes stored past the count are overwritten by the codes that follow,
  // because no store reaches past the row's end. Only if the source ends inside the row are
  // they not: then the row's old bytes are put back from `saved`.
  std::uint8_t saved[kScreenWidth];
  const bool fast = end <= dest_limit && count >= 64 && count <= sizeof saved;
  if (fast) {
    std::memcpy(saved, video + d, count);
    while (d + 64 <= end && s + 1 < s_end) {
      const Code code = TakeCode(s);
      FillOver(video + d, code.colour, code.count);
      d += code.count;
    }
    // Closer to the row's end only short codes store over; a long run is stored exactly.
    while (d + 16 <= end && s + 1 < s_end) {
      const Code code = TakeCode(s);
      if (code.count <= 16) {
        FillOver(video + d, code.colour, code.count);
      } else {
        FillExact(video + d, code.colour, std::min(code.count, dest_limit - d));
      }
      d += code.count;
    }
  }

  bool complete = true;
  while (d < end) {
    if (!CodeWhole(s, s_end)) {
      complete = false;
      break;
    }
    const Code code = TakeCode(s);
    // A run passing the row's end is written whole, as far as the screen row goes.
    const std::size_t shown = d < dest_limit ? std::min(code.count, dest_limit - d) : 0;
    FillExact(video + d, code.colour, shown);
    d += code.count;
  }
  if (!complete && fast) std::memcpy(video + d, saved + (d - dest), end - d);
  source = static_cast<std::size_t>(s - buffer);
  dest = d;
  return complete;
}

void DrawPicture(int x, int y, const std::uint8_t* buffer) {
  const std::size_t size = PictureSize;
  if (size < 12 || x < 0 || y < 0 || x >= kScreenWidth) return;
  int width = Field16(buffer, 8) - Field16(buffer, 4) + 1;
  if (width % 2 != 0) width++;
  const int height = Field16(buffer, 10) - Field16(buffer, 6) + 1;
  if (width < 1) return;
  std::size_t source = kHeaderBytes;
  const bool fits = x + width <= kScreenWidth;
  for (int row = 0; row < height && y + row < kScreenHeight; row++) {
    const std::size_t screen_row = static_cast<std::size_t>(kScreenWidth * (y + row));
    std::size_t dest = screen_row + static_cast<std::size_t>(x);
    const bool spills = fits && row == height - 1;
    if (!DecodeRow(static_cast<std::size_t>(width), buffer, size, source, dest,
                   spills ? kVideo : screen_row + kScreenWidth)) {
      return;
    }
  }
}

void ShowSlide(std::string_view name) {
  ShortString<255> file = name;
  file += ".vrn";
  LoadPicture(file);
  ExtractPictureColours();
  SetPalette(Palette);
  DrawPicture(0, 0, PictureBuffer);
}

void ShowScreen(std::string_view name) {
  // The mode first, so the screen is blank while the file loads.
  SetVideoMode(19);
  ShowSlide(name);
}
