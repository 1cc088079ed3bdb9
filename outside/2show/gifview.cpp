#include "outside/2show/gifview.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/host.h"

namespace gifview {

namespace {

std::uint32_t Key(Rgb c) { return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

GraphicsControlBlock DefaultControl() {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.DelayTime = 0;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  return gcb;
}

// Work counted for an image or an extension block besides its pixels or bytes.
constexpr std::size_t kRecordWork = 256;

struct Box {
  std::vector<std::uint32_t> colours;
};

// Median cut: split the box with the widest channel at its median until there are enough.
std::vector<Rgb> MedianCut(std::vector<std::uint32_t> colours, std::size_t count) {
  std::vector<Box> boxes{{std::move(colours)}};
  auto channel = [](std::uint32_t c, int ch) { return int(c >> (16 - 8 * ch) & 0xFF); };
  auto range = [&](const Box& b, int& widest) {
    int best = -1;
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 255, hi = 0;
      for (std::uint32_t c : b.colours) {
        lo = std::min(lo, channel(c, ch));
        hi = std::max(hi, channel(c, ch));
      }
      if (hi - lo > best) {
        best = hi - lo;
        widest = ch;
      }
    }
    return best;
  };
  while (boxes.size() < count) {
    int pick = -1, pick_ch = 0, pick_range = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].colours.size() < 2) continue;
      int ch = 0, r = range(boxes[i], ch);
      if (r > pick_range) {
        pick = int(i);
        pick_ch = ch;
        pick_range = r;
      }
    }
    if (pick < 0) break;
    auto& cs = boxes[pick].colours;
    std::sort(cs.begin(), cs.end(), [&](std::uint32_t a, std::uint32_t b) {
      return channel(a, pick_ch) < channel(b, pick_ch);
    });
    Box upper{{cs.begin() + cs.size() / 2, cs.end()}};
    cs.resize(cs.size() / 2);
    boxes.push_back(std::move(upper));
  }
  std::vector<Rgb> out;
  for (const Box& b : boxes) {
    long sum[3] = {0, 0, 0};
    for (std::uint32_t c : b.colours)
      for (int ch = 0; ch < 3; ++ch) sum[ch] += channel(c, ch);
    long n = long(b.colours.size());
    out.push_back({std::uint8_t((sum[0] + n / 2) / n), std::uint8_t((sum[1] + n / 2) / n),
                   std::uint8_t((sum[2] + n / 2) / n)});
  }
  return out;
}

// The reason giflib gives, in the viewer's words.
std::string Reason(int gif_error) {
  switch (gif_error) {
    case D_GIF_ERR_NO_IMAG_DSCR:
      return "no picture in the file";
    case D_GIF_ERR_READ_FAILED:
      return "cut short";
    default: {
      const char* why = GifErrorString(gif_error);
      return std::string("broken GIF file") + (why ? std::string(" (") + why + ")" : "");
    }
  }
}

}  // namespace

// Reads every record as giflib's DGifSlurp does, but measures each image before giving it
// memory, so a few header bytes cannot make the viewer allocate gigabytes, and keeps of the
// extensions only what it uses, each image's control block: the last whole one before it.
bool Movie::ReadAll(std::string& error) {
  GifFileType* gif = gif_;
  std::size_t total = 0;
  GraphicsControlBlock control = DefaultControl();
  controls_.clear();
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      error = Reason(gif->Error);
      return false;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (gif->ImageCount == kMaxImages) {
        error = "more than " + std::to_string(kMaxImages) + " images";
        return false;
      }
      if (DGifGetImageDesc(gif) == GIF_ERROR) {
        error = Reason(gif->Error);
        return false;
      }
      SavedImage& s = gif->SavedImages[gif->ImageCount - 1];
      std::size_t w = std::size_t(s.ImageDesc.Width), h = std::size_t(s.ImageDesc.Height);
      if (w == 0 || h == 0 || w > std::size_t(kMaxSide) || h > std::size_t(kMaxSide) ||
          (total += w * h) > kMaxPixelBytes) {
        error = "an image of " + std::to_string(w) + "x" + std::to_string(h) + " is out of range";
        return false;
      }
      s.RasterBits = static_cast<GifPixelType*>(std::malloc(w * h));  // giflib frees it
      if (s.RasterBits == nullptr) {
        error = "out of memory";
        return false;
      }
      std::vector<std::size_t> rows;
      if (s.ImageDesc.Interlace) {
        static constexpr std::size_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (std::size_t y = kStart[pass]; y < h; y += kStep[pass]) rows.push_back(y);
      } else {
        for (std::size_t y = 0; y < h; ++y) rows.push_back(y);
      }
      if (Busy(kRecordWork)) return false;
      for (std::size_t y : rows) {
        if (DGifGetLine(gif, s.RasterBits + y * w, int(w)) == GIF_ERROR) {
          error = Reason(gif->Error);
          return false;
        }
        if (Busy(w)) return false;
      }
      // The extensions read since the last image belong to this one.
      controls_.push_back(control);
      control = DefaultControl();
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        error = Reason(gif->Error);
        return false;
      }
      // Only an extension's first block says what it is; one of the wrong length is ignored.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
        DGifExtensionToGCB(block[0], &block[1], &control);
      while (block != nullptr) {
        if (Busy(kRecordWork)) return false;
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
          error = Reason(gif->Error);
          return false;
        }
      }
    }
  } while (type != TERMINATE_RECORD_TYPE);
  return true;
}

// An image ends a frame when it asks for a pause or is the last: images without one are drawn
// together, which is how pictures with many local colour tables are built.
bool Movie::EndsFrame(int image) const {
  return image == gif_->ImageCount - 1 || controls_[image].DelayTime > 0;
}

// Counts work; once there is enough since the last look, asks whether to stop. True: stop now.
bool Movie::Busy(std::size_t work) {
  work_ += work;
  if (work_ < work_between_looks_) return false;
  work_ = 0;
  if (stop_asked_ && stop_asked_()) {
    stopped_ = true;
    ready_ = false;
  }
  return stopped_;
}

Fit FitToScreen(int width, int height) {
  Fit f;
  // On the 4:3 monitor mode 19's pixels are 6/5 as tall as they are wide, a GIF's are square:
  // shown at its own height, a picture takes 6/5 of its width in the screen's pixels. Only a
  // 320x200 picture is taken to be drawn for the mode itself.
  const std::int64_t wide = (12LL * width + 5) / 10;
  if (width == kWidth && height == kHeight) {
    f.width = width;
    f.height = height;
  } else if (wide <= kWidth && height <= kHeight) {
    f.width = std::max(1, int(wide));
    f.height = height;
  } else if (6LL * width * kHeight >= 5LL * height * kWidth) {
    f.width = kWidth;
    f.height = std::max(1, int((10LL * height * kWidth + 6LL * width) / (12LL * width)));
  } else {
    f.height = kHeight;
    f.width = std::max(1, int((12LL * width * kHeight + 5LL * height) / (10LL * height)));
  }
  f.x = (kWidth - f.width) / 2;
  f.y = (kHeight - f.height) / 2;
  return f;
}

void BuildPalette(const std::vector<Rgb>& image, const std::array<Rgb, 256>* prev,
                  std::array<Rgb, 256>& palette, std::vector<std::uint8_t>& indices) {
  std::unordered_map<std::uint32_t, int> slot;
  std::vector<std::uint32_t> unique;
  for (const Rgb& c : image)
    if (slot.emplace(Key(c), -1).second) unique.push_back(Key(c));

  palette = prev ? *prev : std::array<Rgb, 256>{};
  if (unique.size() <= 256) {
    std::array<bool, 256> taken{};
    if (prev) {
      for (int k = 255; k >= 0; --k) {  // the lowest slot wins when a colour is there twice
        auto it = slot.find(Key((*prev)[k]));
        if (it != slot.end()) it->second = k;
      }
      for (auto& [key, k] : slot)
        if (k >= 0) taken[k] = true;
    }
    int free_slot = 0;
    for (std::uint32_t key : unique) {
      int& k = slot[key];
      if (k >= 0) continue;
      while (taken[free_slot]) ++free_slot;
      k = free_slot;
      taken[k] = true;
      palette[k] = {std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)};
    }
  } else {
    std::vector<Rgb> cut = MedianCut(unique, 256);
    palette = {};
    std::copy(cut.begin(), cut.end(), palette.begin());
    for (auto& [key, k] : slot) {
      int r = int(key >> 16), g = int(key >> 8 & 0xFF), b = int(key & 0xFF);
      int best = 0;
      long best_d = -1;
      for (std::size_t i = 0; i < cut.size(); ++i) {
        long dr = r - cut[i].r, dg = g - cut[i].g, db = b - cut[i].b;
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
          best_d = d;
          best = int(i);
        }
      }
      k = best;
    }
  }
  indices.resize(image.size());
  for (std::size_t i = 0; i < image.size(); ++i) indices[i] = std::uint8_t(slot[Key(image[i])]);
}

Movie::~Movie() {
  if (gif_) {
    int err;
    DGifCloseFile(gif_, &err);
  }
  if (fd_ >= 0) host::CloseFile(fd_);
}

int Movie::Input(GifFileType* gif, GifByteType* out, int count) {
  auto* self = static_cast<Movie*>(gif->UserData);
  int got = 0;
  while (got < count) {
    if (self->in_at_ == self->in_.size()) {
      // A stop here is a short read: giflib fails, and the caller sees Stopped().
      if (self->Busy(self->in_.size())) return got;
      self->in_.resize(65536);
      const long n = host::ReadFile(self->fd_, self->in_.data(), self->in_.size());
      self->in_.resize(n > 0 ? std::size_t(n) : 0);
      self->in_at_ = 0;
      if (n <= 0) return got;
    }
    const std::size_t take = std::min(std::size_t(count - got), self->in_.size() - self->in_at_);
    std::memcpy(out + got, self->in_.data() + self->in_at_, take);
    self->in_at_ += take;
    got += int(take);
  }
  return got;
}

bool Movie::Open(const std::string& path, std::string& error) {
  ready_ = false;
  stopped_ = false;
  work_ = 0;
  if (gif_) {
    int err;
    DGifCloseFile(gif_, &err);
    gif_ = nullptr;
  }
  if (fd_ >= 0) host::CloseFile(fd_);
  in_.clear();
  in_at_ = 0;
  // Only a regular file (or a link to one) is read: a FIFO or a device in the pack must not
  // hang the viewer before it reads a key. A directory fails its first read, as before.
  fd_ = host::OpenRegularFile(path, true, error);
  if (fd_ < 0) return false;
  // The first piece of the file, its signature checked; giflib reads it again from in_.
  in_.resize(65536);
  const long got = host::ReadFile(fd_, in_.data(), in_.size());
  in_.resize(got > 0 ? std::size_t(got) : 0);
  if (got < 6 ||
      (std::memcmp(in_.data(), "GIF87a", 6) != 0 && std::memcmp(in_.data(), "GIF89a", 6) != 0)) {
    error = got == 0 ? "empty file" : "not a GIF file";
    return false;
  }
  int err = 0;
  gif_ = DGifOpen(this, Input, &err);
  if (gif_ == nullptr) {
    error = "cut short in its header";  // the signature was right: the screen or colours are not
    return false;
  }
  if (!ReadAll(error)) {
    if (stopped_) error = "stopped";
    return false;
  }
  if (gif_->ImageCount < 1) {
    error = "no picture in the file";
    return false;
  }
  width_ = gif_->SWidth;
  height_ = gif_->SHeight;
  if (width_ < 1 || height_ < 1) {  // some writers leave the screen size out: take the images'
    width_ = height_ = 0;
    for (int i = 0; i < gif_->ImageCount; ++i) {
      const GifImageDesc& d = gif_->SavedImages[i].ImageDesc;
      width_ = std::max(width_, d.Left + d.Width);
      height_ = std::max(height_, d.Top + d.Height);
    }
  }
  if (width_ < 1 || height_ < 1 || width_ > kMaxSide || height_ > kMaxSide) {
    error = "picture size " + std::to_string(width_) + "x" + std::to_string(height_) +
            " is out of range";
    return false;
  }
  for (int i = 0; i < gif_->ImageCount; ++i) {
    const SavedImage& s = gif_->SavedImages[i];
    if (s.ImageDesc.ColorMap == nullptr && gif_->SColorMap == nullptr) {
      error = "an image without a colour table";
      return false;
    }
    if (s.RasterBits == nullptr) {
      error = "an image without pixels";
      return false;
    }
  }
  if (gif_->SColorMap && gif_->SBackGroundColor < gif_->SColorMap->ColorCount) {
    const GifColorType& c = gif_->SColorMap->Colors[gif_->SBackGroundColor];
    background_ = {c.Red, c.Green, c.Blue};
  }
  frames_ = 0;
  for (int i = 0; i < gif_->ImageCount; ++i)
    if (EndsFrame(i)) ++frames_;
  Reset();
  ready_ = true;
  return true;
}

void Movie::Reset() {
  canvas_.assign(std::size_t(width_) * height_, background_);
  next_ = 0;
}

void Movie::Draw(int image) {
  const SavedImage& s = gif_->SavedImages[image];
  const GifImageDesc& d = s.ImageDesc;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
  int transparent = controls_[image].TransparentColor;
  if (controls_[image].DisposalMode == DISPOSE_PREVIOUS) {
    // Only the image's area can change: that is all there is to give back.
    saved_x_ = std::clamp(d.Left, 0, width_);
    saved_y_ = std::clamp(d.Top, 0, height_);
    saved_w_ = std::clamp(d.Left + d.Width, 0, width_) - saved_x_;
    saved_h_ = std::clamp(d.Top + d.Height, 0, height_) - saved_y_;
    saved_.resize(std::size_t(saved_w_) * saved_h_);
    for (int y = 0; y < saved_h_; ++y) {
      auto row = canvas_.begin() + std::ptrdiff_t(saved_y_ + y) * width_ + saved_x_;
      std::copy(row, row + saved_w_, saved_.begin() + std::ptrdiff_t(y) * saved_w_);
    }
  }
  for (int y = 0; y < d.Height; ++y) {
    int cy = d.Top + y;
    if (cy < 0 || cy >= height_) continue;
    for (int x = 0; x < d.Width; ++x) {
      int cx = d.Left + x;
      if (cx < 0 || cx >= width_) continue;
      int v = s.RasterBits[std::size_t(y) * d.Width + x];
      if (v == transparent) continue;
      Rgb c{};  // an index past the table's end shows black
      if (v < map->ColorCount) c = {map->Colors[v].Red, map->Colors[v].Green, map->Colors[v].Blue};
      canvas_[std::size_t(cy) * width_ + cx] = c;
    }
  }
}

void Movie::Dispose(int image) {
  const GifImageDesc& d = gif_->SavedImages[image].ImageDesc;
  switch (controls_[image].DisposalMode) {
    case DISPOSE_BACKGROUND:
      for (int y = std::max(0, d.Top); y < std::min(height_, d.Top + d.Height); ++y)
        for (int x = std::max(0, d.Left); x < std::min(width_, d.Left + d.Width); ++x)
          canvas_[std::size_t(y) * width_ + x] = background_;
      break;
    case DISPOSE_PREVIOUS:
      for (int y = 0; y < saved_h_; ++y) {
        auto row = saved_.begin() + std::ptrdiff_t(y) * saved_w_;
        std::copy(row, row + saved_w_,
                  canvas_.begin() + std::ptrdiff_t(saved_y_ + y) * width_ + saved_x_);
      }
      break;
    default:
      break;
  }
}

void Movie::Render(Screen& screen) {
  Fit f = FitToScreen(width_, height_);
  std::vector<Rgb> shown(std::size_t(kWidth) * kHeight, background_);
  for (int y = 0; y < f.height; ++y) {
    int sy = SourceOf(y, f.height, height_);
    for (int x = 0; x < f.width; ++x)
      shown[std::size_t(f.y + y) * kWidth + f.x + x] =
          canvas_[std::size_t(sy) * width_ + SourceOf(x, f.width, width_)];
  }
  std::vector<std::uint8_t> indices;
  BuildPalette(shown, have_prev_ ? &prev_palette_ : nullptr, screen.palette, indices);
  std::copy(indices.begin(), indices.end(), screen.pixels.begin());
  prev_palette_ = screen.palette;
  have_prev_ = true;
}

bool Movie::NextFrame(Screen& screen, int& delay_cs) {
  if (!ready_) return false;
  if (next_ >= gif_->ImageCount) {
    if (Busy(canvas_.size())) return false;
    Reset();
  }
  for (;;) {
    int image = next_++;
    const GifImageDesc& d = gif_->SavedImages[image].ImageDesc;
    int disposal = controls_[image].DisposalMode;
    std::size_t passes = disposal == DISPOSE_PREVIOUS ? 3 : disposal == DISPOSE_BACKGROUND ? 2 : 1;
    if (Busy(kRecordWork + passes * std::size_t(d.Width) * std::size_t(d.Height))) return false;
    Draw(image);
    if (EndsFrame(image)) {
      Render(screen);
      delay_cs = controls_[image].DelayTime;
      if (Animated() && delay_cs <= 1) delay_cs = 10;  // as browsers do with "as fast as possible"
      if (!Animated()) delay_cs = 0;
      Dispose(image);
      return true;
    }
    Dispose(image);
  }
}

}  // namespace gifview
