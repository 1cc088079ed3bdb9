// The GIF viewer's picture side: a GIF decoded with giflib into the 320x200, 256-colour frames
// it shows. No screen here, so the tests drive it directly.
//
// Frames are composed on the GIF's logical screen in full colour (each image through its own
// or the global colour table, transparent pixels leaving what is below), then fitted to the
// screen keeping the shape they have on the 4:3 monitor, by nearest neighbour, centred on the
// background colour, and the result mapped to one palette: its own colours when there are 256
// or fewer, else a median cut of them.
#pragma once

#include <gif_lib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace gifview {

// The picture mode's screen.
constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
// Larger pictures are refused, not allocated.
constexpr int kMaxSide = 4096;
constexpr std::size_t kMaxPixelBytes = std::size_t(1) << 27;  // all images of a file together
constexpr int kMaxImages = 8192;
// Opening and composing look for a reason to stop after this much work: a byte read and a
// pixel decoded, drawn, saved or restored count one, an image or an extension block a little
// more. It is one 4096x4096 image's drawing, some tens of milliseconds.
constexpr std::size_t kWorkBetweenLooks = std::size_t(1) << 24;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Screen {
  std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb, 256> palette{};  // 8-bit components; the DAC takes the top six bits
};

// The placement of the logical screen on the 320x200 one. Mode 19's pixels are 1.2 times as
// tall as they are wide, a GIF's square: a picture keeps its shape as the monitor shows it,
// widened by 6/5 at its own height when that fits (a square looks square), else scaled down
// to fit (a 4:3 picture fills the screen). A 320x200 picture is shown as it is.
struct Fit {
  int x = 0, y = 0, width = 0, height = 0;
};
Fit FitToScreen(int width, int height);

// Nearest-neighbour source column (or row) for destination `d` of `dest_size`.
inline int SourceOf(int d, int dest_size, int source_size) {
  return int((2LL * d + 1) * source_size / (2LL * dest_size));
}

// At most 256 colours for the image: its own when they fit, in the slots they held in `prev`
// where they were there already (so an animation's palette does not churn), else a median cut.
// Fills `indices` with each pixel's palette entry.
void BuildPalette(const std::vector<Rgb>& image, const std::array<Rgb, 256>* prev,
                  std::array<Rgb, 256>& palette, std::vector<std::uint8_t>& indices);

class Movie {
 public:
  Movie() = default;
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;
  ~Movie();

  // Asked after every `work` of work while Open or NextFrame runs (a file of huge or very
  // many images): true gives the work up; they return false with Stopped() true, and the
  // movie gives no frame after that.
  void StopWhen(std::function<bool()> asked, std::size_t work = kWorkBetweenLooks) {
    stop_asked_ = std::move(asked);
    work_between_looks_ = work;
  }
  bool Stopped() const { return stopped_; }

  // Reads and checks the whole file; false with a reason (then NextFrame gives nothing).
  bool Open(const std::string& path, std::string& error);

  // The next frame to show and how long to show it (hundredths; 0 for a still picture). After
  // the last image it starts again from the first. False when the file holds no image, or
  // when the work was stopped.
  bool NextFrame(Screen& screen, int& delay_cs);

  // More than one frame to show: keep showing them until a key.
  bool Animated() const { return frames_ > 1; }

 private:
  static int Input(GifFileType* gif, GifByteType* out, int count);
  bool ReadAll(std::string& error);
  bool EndsFrame(int image) const;
  bool Busy(std::size_t work);
  void Reset();
  void Draw(int image);
  void Dispose(int image);
  void Render(Screen& screen);

  GifFileType* gif_ = nullptr;
  // The file, read for giflib a buffer at a time, each counted as work: giflib reads past what
  // follows an image's pixels in one go, however much it is.
  int fd_ = -1;
  std::vector<GifByteType> in_;
  std::size_t in_at_ = 0;
  bool ready_ = false;  // opened and checked
  int width_ = 0, height_ = 0;
  Rgb background_{};
  std::vector<GraphicsControlBlock> controls_;  // each image's, or the defaults
  std::vector<Rgb> canvas_;
  // What an image to be disposed of as "previous" covers: its area of the canvas before it.
  std::vector<Rgb> saved_;
  int saved_x_ = 0, saved_y_ = 0, saved_w_ = 0, saved_h_ = 0;
  int next_ = 0;    // the image to draw next
  int frames_ = 0;  // frames one pass shows
  bool have_prev_ = false;
  std::array<Rgb, 256> prev_palette_{};
  std::function<bool()> stop_asked_;
  std::size_t work_between_looks_ = kWorkBetweenLooks;
  std::size_t work_ = 0;  // since the last look
  bool stopped_ = false;
};

}  // namespace gifview
