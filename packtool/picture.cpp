#include "packtool/picture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <libimagequant.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>

#include "machine/dac.h"
#include "menu/screen/screen.h"
#include "pack/vrn.h"
#include "platform/platform.h"
#include "posix/posix.h"

namespace packtool {

namespace {

constexpr int kWidth = kScreenWidth, kHeight = kScreenHeight;
// The mode's pixels on the 4:3 monitor: 320 across 4, 200 down 3, each 1.2 times as tall as
// it is wide.
constexpr double kPixelAspect = (3.0 / kHeight) / (4.0 / kWidth);
constexpr double kScreenAspect = 4.0 / 3.0;
// An image file past this is not read.
constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;
// With at most this many colours every pixel codes in one byte, so a picture always fits.
constexpr int kOneByteColours = 192;

bool ReadInput(const std::string& path, std::vector<std::uint8_t>& data, std::string& error) {
  const int fd = posix::OpenRegularFile(path, false, error);
  if (fd < 0) return false;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    data.insert(data.end(), chunk, chunk + got);
    if (data.size() > kMaxInputBytes) {
      error = "larger than 256 MiB";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

// The image as 8-bit RGBA rows, through SDL_image.
struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

bool LoadImage(const std::vector<std::uint8_t>& data, Rgba& out, std::string& error) {
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  SDL_Surface* loaded = rw != nullptr ? IMG_Load_RW(rw, 1) : nullptr;
  if (loaded == nullptr) {
    error = std::string("not an image SDL_image can read (PNG, JPEG, GIF, PCX, ...): ") +
            IMG_GetError();
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (rgba == nullptr) {
    error = std::string("cannot be converted: ") + SDL_GetError();
    return false;
  }
  out.width = rgba->w;
  out.height = rgba->h;
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  for (int y = 0; y < out.height; y++) {
    std::memcpy(&out.pixels[std::size_t(y) * out.width * 4],
                static_cast<const std::uint8_t*>(rgba->pixels) + std::size_t(y) * rgba->pitch,
                std::size_t(out.width) * 4);
  }
  SDL_FreeSurface(rgba);
  return true;
}

// Source taps and weights of each destination sample: a triangle filter as wide as a source
// pixel when enlarging, as wide as a destination pixel when reducing (an area average), over
// [start, start + length) of a source of `size` samples.
struct Taps {
  std::vector<int> first, count;    // each sample's first source tap and how many
  std::vector<std::size_t> offset;  // where its weights begin in `weights`
  std::vector<float> weights;
};

Taps MakeTaps(double start, double length, int size, int dest) {
  Taps t;
  const double scale = length / dest;
  const double radius = std::max(1.0, scale);
  for (int i = 0; i < dest; i++) {
    const double centre = start + (i + 0.5) * scale;
    const int lo = std::max(0, int(std::floor(centre - radius)));
    const int hi = std::min(size - 1, int(std::ceil(centre + radius)));
    t.first.push_back(lo);
    t.offset.push_back(t.weights.size());
    double sum = 0;
    for (int j = lo; j <= hi; j++) sum += std::max(0.0, 1.0 - std::abs(j + 0.5 - centre) / radius);
    int n = 0;
    for (int j = lo; j <= hi; j++) {
      const double w = std::max(0.0, 1.0 - std::abs(j + 0.5 - centre) / radius);
      t.weights.push_back(float(sum > 0 ? w / sum : (j == lo ? 1.0 : 0.0)));
      n++;
    }
    t.count.push_back(n);
  }
  return t;
}

// Scales the part (sx, sy, sw, sh) of the image to `dw` x `dh` at (dx, dy) of the screen, on
// black; a transparent pixel is black too.
void Scale(const Rgba& in, double sx, double sy, double sw, double sh, int dx, int dy, int dw,
           int dh, std::vector<std::uint8_t>& screen) {
  const Taps across = MakeTaps(sx, sw, in.width, dw);
  const Taps down = MakeTaps(sy, sh, in.height, dh);
  // Across first, every source row the rows down need, in premultiplied colour.
  const int row0 = down.first.front();
  const int rows = down.first.back() + down.count.back() - row0;
  std::vector<float> mid(std::size_t(rows) * dw * 3);
  for (int r = 0; r < rows; r++) {
    const std::uint8_t* src = &in.pixels[std::size_t(row0 + r) * in.width * 4];
    for (int i = 0; i < dw; i++) {
      float acc[3] = {0, 0, 0};
      for (int k = 0; k < across.count[i]; k++) {
        const std::uint8_t* p = src + std::size_t(across.first[i] + k) * 4;
        const float w = across.weights[across.offset[i] + k] * p[3] / 255.0f;
        for (int c = 0; c < 3; c++) acc[c] += w * p[c];
      }
      std::copy(acc, acc + 3, &mid[(std::size_t(r) * dw + i) * 3]);
    }
  }
  for (int j = 0; j < dh; j++) {
    for (int i = 0; i < dw; i++) {
      float acc[3] = {0, 0, 0};
      for (int k = 0; k < down.count[j]; k++) {
        const float w = down.weights[down.offset[j] + k];
        const float* p = &mid[(std::size_t(down.first[j] + k - row0) * dw + i) * 3];
        for (int c = 0; c < 3; c++) acc[c] += w * p[c];
      }
      std::uint8_t* out = &screen[(std::size_t(dy + j) * kWidth + dx + i) * 4];
      for (int c = 0; c < 3; c++) out[c] = std::uint8_t(std::clamp(std::lround(acc[c]), 0L, 255L));
    }
  }
}

// Each colour component to the nearest the DAC shows. The palette can hold no finer ones, and
// a flat colour that is one of them needs no dithering.
void ToDacLevels(std::vector<std::uint8_t>& screen) {
  std::array<std::uint8_t, 256> nearest{};
  for (int v = 0; v < 256; v++) {
    int best = 0;
    for (int k = 0; k < 64; k++) {
      if (std::abs(machine::Expand6(std::uint8_t(k)) - v) <
          std::abs(machine::Expand6(std::uint8_t(best)) - v)) {
        best = k;
      }
    }
    nearest[v] = machine::Expand6(std::uint8_t(best));
  }
  for (std::size_t i = 0; i < screen.size(); i++) {
    if (i % 4 != 3) screen[i] = nearest[screen[i]];
  }
}

// The screen's pixels and palette at most `colours` colours, by libimagequant.
bool Quantise(const std::vector<std::uint8_t>& screen, int colours, bool dither, pack::Canvas& c,
              int& used, std::string& error) {
  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, colours);
  liq_set_min_posterization(attr, 2);  // the DAC's 6 bits
  liq_image* image = liq_image_create_rgba(attr, screen.data(), kWidth, kHeight, 0);
  liq_result* result = nullptr;
  const liq_error err = image != nullptr ? liq_image_quantize(image, attr, &result) : LIQ_OUT_OF_MEMORY;
  bool ok = err == LIQ_OK;
  if (ok) {
    liq_set_dithering_level(result, dither ? 1.0f : 0.0f);
    ok = liq_write_remapped_image(result, image, c.pixels.data(), c.pixels.size()) == LIQ_OK;
  }
  if (ok) {
    const liq_palette* palette = liq_get_palette(result);
    used = static_cast<int>(palette->count);
    c.palette = {};
    for (int k = 0; k < used; k++) {
      const liq_color& col = palette->entries[k];
      c.palette[k] = {std::uint8_t(col.r >> 2), std::uint8_t(col.g >> 2), std::uint8_t(col.b >> 2)};
    }
  } else {
    error = "libimagequant cannot reduce its colours (error " + std::to_string(int(err)) + ")";
  }
  if (result != nullptr) liq_result_destroy(result);
  if (image != nullptr) liq_image_destroy(image);
  liq_attr_destroy(attr);
  return ok;
}

// A pixel whose colour is 192 or more takes two bytes where it is not part of a run, so the
// colours least often alone go there: each colour's lone pixels, as the encoder splits its
// runs, decide its place.
void OrderForSize(pack::Canvas& c, int used) {
  std::array<long, 256> alone{};
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth;) {
      const std::uint8_t v = c.At(x, y);
      int n = 1;
      while (x + n < kWidth && n < 63 && c.At(x + n, y) == v) n++;
      if (n == 1) alone[v]++;
      x += n;
    }
  }
  std::array<int, 256> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.begin() + used,
                   [&alone](int a, int b) { return alone[a] > alone[b]; });
  std::array<std::uint8_t, 256> place{};
  pack::Canvas sorted;
  for (int k = 0; k < used; k++) {
    place[order[k]] = std::uint8_t(k);
    sorted.palette[k] = c.palette[order[k]];
  }
  for (std::size_t i = 0; i < c.pixels.size(); i++) sorted.pixels[i] = place[c.pixels[i]];
  c = sorted;
}

// The file decodes, through the menu's own decoder, to exactly the canvas.
bool DecodesAsMade(const std::vector<std::uint8_t>& file, const pack::Canvas& c) {
  std::vector<std::uint8_t> buffer(kPictureBufferBytes);
  std::copy(file.begin(), file.end(), buffer.begin());
  PictureSize = static_cast<std::uint16_t>(file.size());
  std::memset(VideoMemory(), 0, kVideoBytes);
  DrawPicture(0, 0, buffer.data());
  std::uint8_t palette[kPaletteBytes];
  ExtractPalette(buffer.data() + file.size() - kPaletteBytes, palette);
  for (int k = 0; k < 256; k++) {
    const pack::Rgb& p = c.palette[k];
    if (palette[3 * k] != p.r || palette[3 * k + 1] != p.g || palette[3 * k + 2] != p.b) {
      return false;
    }
  }
  return std::memcmp(VideoMemory(), c.pixels.data(), kVideoBytes) == 0;
}

}  // namespace

bool MakePicture(const std::string& in, const PictureOptions& options, Picture& out,
                 std::string& error) {
  std::vector<std::uint8_t> data;
  Rgba image;
  if (!ReadInput(in, data, error) || !LoadImage(data, image, error)) return false;
  data = {};
  out = Picture{};
  out.source_width = image.width;
  out.source_height = image.height;

  // Where it goes. An image of the mode's own size was made for it, pixel for pixel.
  double sx = 0, sy = 0, sw = image.width, sh = image.height;
  int dw = kWidth, dh = kHeight;
  const double aspect = double(image.width) / image.height;
  const bool own = image.width == kWidth && image.height == kHeight;
  if (own) {
    // as it is
  } else if (options.crop) {
    if (aspect > kScreenAspect) {
      sw = image.height * kScreenAspect;
      sx = (image.width - sw) / 2;
    } else {
      sh = image.width / kScreenAspect;
      sy = (image.height - sh) / 2;
    }
  } else if (aspect > kScreenAspect) {
    dh = std::clamp(int(std::lround(kWidth / aspect / kPixelAspect)), 1, kHeight);
  } else {
    dw = std::clamp(int(std::lround(kHeight * aspect * kPixelAspect)), 1, kWidth);
  }
  out.width = dw;
  out.height = dh;
  out.x = (kWidth - dw) / 2;
  out.y = (kHeight - dh) / 2;

  std::vector<std::uint8_t> screen(std::size_t(kWidth) * kHeight * 4, 0);
  for (std::size_t i = 3; i < screen.size(); i += 4) screen[i] = 255;
  Scale(image, sx, sy, sw, sh, out.x, out.y, dw, dh, screen);
  image = {};
  ToDacLevels(screen);

  // 256 colours where the file stays within what the menu reads, else fewer.
  for (int colours = 256;; colours = std::max(kOneByteColours, colours - 16)) {
    pack::Canvas canvas;
    if (!Quantise(screen, colours, options.dither, canvas, out.colours, error)) return false;
    OrderForSize(canvas, out.colours);
    out.file = pack::EncodeVrn(canvas);
    if (out.file.size() > pack::kMaxVrnBytes && colours > kOneByteColours) continue;
    if (out.file.size() > pack::kMaxVrnBytes || !DecodesAsMade(out.file, canvas)) {
      error = "the picture made does not decode as made (a fault of galvero-pack)";
      return false;
    }
    return true;
  }
}

}  // namespace packtool
