// What the terminal output is made of, all working on strings: what the terminal can show, asked
// with a timeout (detect.cpp); where the picture goes and in which colours (place.cpp); the
// screen drawn as escape sequences, text cells and half-blocks (screen.cpp) or the picture as
// kitty graphics or sixel (images.cpp), the picture scaled to the terminal's pixels first
// (scale.cpp); the terminal's key sequences read back as the DOS key stream (keyreader.cpp). The
// output that owns the terminal is termrun.h.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/adapter/vga.h"

namespace vgaterm::term {

using Clock = std::chrono::steady_clock;

enum class Graphics { kBlocks, kSixel, kKitty };

// "kitty", "sixel", "blocks"; false for any other name.
bool ParseGraphics(std::string_view name, Graphics& out);
const char* GraphicsName(Graphics g);

struct Caps {
  Graphics graphics = Graphics::kBlocks;
  bool truecolor = false;  // 24-bit SGR colours; else the 16 ANSI colours / the 256-colour cube
  bool sync = false;       // synchronized output (mode 2026)
};

// The queries, in the order sent: kitty graphics, mode 2026, then DA1, which every terminal
// answers, so an answer to DA1 means every earlier answer has come.
extern const char kQueries[];

// What the terminal answered so far.
struct Replies {
  bool kitty = false;  // an answer to the kitty graphics query
  bool sixel = false;  // DA1 lists attribute 4
  bool sync = false;   // mode 2026 is known (set or reset)
  bool da1 = false;    // DA1 answered: nothing more will come
};
// Reads every whole answer in `bytes` (which may hold typed keys too).
Replies ParseReplies(std::string_view bytes);

// Sends the queries on `out_fd` and reads `in_fd` (a raw terminal) until DA1 answers or
// `timeout` has passed. Everything read is appended to `read` (keys typed meanwhile go on as
// keys; KeyReader drops the answers). Takes COLORTERM for truecolor.
Caps Detect(int in_fd, int out_fd, std::chrono::milliseconds timeout, std::string& read);

// Terminal size in cells and, when the terminal says, in pixels (0 when unknown).
struct Size {
  int cols = 80, rows = 25;
  int width_px = 0, height_px = 0;
  bool operator==(const Size&) const = default;
};

// Where a picture goes on the terminal: a rectangle of cells, and for sixel its size in pixels.
struct Placement {
  int col = 0, row = 0, cols = 0, rows = 0;  // 0-based
  int width_px = 0, height_px = 0;
};
// The largest rectangle of the monitor's 4:3 shape that fits; a cell is taken as twice as
// high as wide when the terminal does not give its pixel size.
Placement PlacePicture(const Size& size, Graphics g);

// The fewest terminal rows the text modes are drawn in: two, so the marks of rows hidden above
// and below have a row each. One row gets a line that says so.
constexpr int kMinTextRows = 2;

// A terminal of `rows` rows shows the text screen's 25 rows when it has them, else that many
// of them: the cursor's row and the ones above it, or the top ones when the cursor is among
// them. The first row shown, 0-based.
int FirstShownRow(int rows, int cursor_row);

// The xterm 256-colour palette entry nearest to a colour (the 6x6x6 cube or the grey ramp).
int Nearest256(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The colour of an entry of that cube or ramp (16-255), as 0xRRGGBB.
std::uint32_t Rgb256(int index);

// How the picture becomes the terminal's pixels when their number differs from the picture's.
enum class Sampling {
  kArea,     // each the mean of the picture's pixels it covers, weighted by how much of each
  kNearest,  // each the picture's pixel under its centre
};

// Scales an indexed picture of sw x sh pixels, shown through `palette` (0xRRGGBB per index), to
// w x h pixels (0xRRGGBB, rows top down) in `out`. Means are of the sRGB values as they are,
// rounded once at the end; colours are made the terminal's only after that.
void ScalePicture(const std::uint8_t* pixels, int sw, int sh, const std::uint32_t palette[256],
                  int w, int h, Sampling how, std::vector<std::uint32_t>& out);

// The terminal's screen as last drawn, and what brings it to the adapter's state now: only
// changed cells in text mode and half-blocks, the whole picture for kitty and sixel. Half-blocks,
// and a sixel picture smaller than the adapter's, are scaled by `sampling`.
class Screen {
 public:
  explicit Screen(Caps caps, Sampling sampling = Sampling::kArea)
      : caps_(caps), sampling_(sampling) {}

  // Appends to `out` what takes the terminal from what was last drawn to `s`. The caller
  // writes `out` whole before the next call.
  void Draw(const vga::State& s, const Size& size, std::string& out);

  // What was drawn is unknown (the terminal was cleared behind our back): all of it again.
  void Invalidate() { valid_ = false; }

  // The sequences that put the terminal back as vgaterm found it (after Enter()).
  std::string Leave() const;
  static std::string Enter();

  const Caps& caps() const { return caps_; }

 private:
  void Reset(const vga::State& s, const Size& size, std::string& out);
  void DrawText(const vga::State& s, std::string& out);
  void DrawBlocks(const vga::State& s, std::string& out);
  void DrawKitty(const vga::State& s, std::string& out);
  void DrawSixel(const vga::State& s, std::string& out);
  // The picture's colour registers for a `w` x `h` sixel image: which are `used`, and each
  // one's red, green and blue in `percent`; the column map and, `averaged`, the image's pixels
  // as registers in sixel_.
  void SixelColours(const vga::State& s, int w, int h, bool averaged, std::bitset<256>& used,
                    int (&percent)[256][3]);
  // One band of six rows (`n` of them at the bottom), each read through the column map.
  void SixelBand(const std::uint8_t* const (&rows)[6], int n, std::string& out);
  void MoveTo(int row, int col, std::string& out);

  Caps caps_;
  Sampling sampling_;
  bool valid_ = false;
  int mode_ = -1;
  Size size_;
  bool too_small_ = false, message_shown_ = false;
  int cursor_row_ = -1, cursor_col_ = -1;  // the VGA cursor as last shown
  Placement place_;
  std::uint64_t version_ = 0;
  // Per terminal cell of the drawing area: what it shows, as a key that changes when it does.
  std::vector<std::uint64_t> cells_;
  std::vector<std::uint32_t> scaled_;  // the picture at the terminal's pixels, reused
  // The sixel encoder's buffers, kept from picture to picture.
  struct SixelRun {
    int x;
    std::uint8_t bits;  // the band's rows the colour covers in column x
  };
  struct {
    std::vector<int> sx;                  // each image column's column in its source row
    std::vector<std::uint8_t> indexed;    // averaged: the image as registers
    std::vector<std::vector<SixelRun>> runs = std::vector<std::vector<SixelRun>>(256);
    std::vector<int> present;             // the colours of the band under way
  } sixel_;
  // The pen and the cursor as the terminal has them now (-1: unknown).
  std::uint64_t pen_ = ~std::uint64_t{0};
  int cur_row_ = -1, cur_col_ = -1;
  bool image_shown_ = false;
};

// The terminal's input as the DOS key stream: key sequences decoded as the platform decodes them
// outside vgaterm, a lone ESC taken as Esc once nothing has followed it for `esc_timeout`, and
// everything else the terminal sends dropped however its bytes are split or late: its strings
// (OSC, DCS, APC, PM, SOS, to their terminator), CSI sequences that are no key (answers to
// queries, cursor reports, focus and paste marks) and mouse reports (X10, SGR, urxvt).
class KeyReader {
 public:
  explicit KeyReader(std::chrono::milliseconds esc_timeout = std::chrono::milliseconds(50))
      : esc_timeout_(esc_timeout) {}

  // Appends what the terminal sent at `now` and returns the DOS bytes of the keys now complete.
  std::string Feed(std::string_view bytes, Clock::time_point now);
  // The keys decided by the time `now` (an unfinished key sequence older than the timeout).
  std::string Poll(Clock::time_point now);
  // When Poll() will next decide something, if anything waits for the timeout.
  std::optional<Clock::time_point> deadline() const;

 private:
  enum class Mode : std::uint8_t { kKeys, kString, kCsi, kMouse, kLinuxKey };

  std::string Decode(bool more);
  // One step at the front of `in`: the bytes it took, 0 when the mode changed and `in` is read
  // again in the new one, or kWait.
  std::size_t Step(std::string_view in, bool more, std::string& keys);
  void CsiEnd(char final, std::string& keys);

  std::chrono::milliseconds esc_timeout_;
  std::string buf_;
  Clock::time_point since_{};
  Mode mode_ = Mode::kKeys;
  std::string csi_;        // a CSI sequence's parameter and intermediate bytes so far
  bool csi_long_ = false;  // more of them than any key has: not a key
  int mouse_left_ = 0;     // bytes of an X10 mouse report still to come
  bool timed_ = false;     // what waits in buf_ is decided by the timeout
};

}  // namespace vgaterm::term
