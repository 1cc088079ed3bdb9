// dmp's text screen: what it shows while a module plays, as 25 lines of 80 columns, and the
// bytes that bring the console from one such screen to the next.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dmp {

constexpr int kScreenRows = kTextRows;
constexpr int kScreenColumns = kTextColumns;

struct Status {
  std::string file, title, format;
  bool loading = false;  // the module is not loaded yet: only its name and Esc are shown
  int module_channels = 0;
  int rate = 44100, out_channels = 2;
  int song = 0, songs = 0;  // songs: 0 while not known
  int order = 0, orders = 0, row = 0, rows = 64;  // rows: of the current pattern
  double elapsed_s = 0, length_s = 0;  // of the current song; the length may be unknown (NaN)
  float levels[2] = {0, 0};  // peak per output channel, 0 to 1
  bool paused = false;
  std::vector<std::string> notes;
};

// Each line holds CP437 text with SGR colour sequences; its visible text fits in 80 columns.
using Screen = std::array<std::string, kScreenRows>;

Screen DrawStatus(const Status& s);

// "m:ss" (or "h:mm:ss"), rounded down to whole seconds; "?:??" for a time not known (NaN, or
// infinite, or past a thousand hours).
std::string FormatTime(double seconds);

// The bar of a level: how many of `width` cells are lit, on a 48 dB scale.
int LitCells(float level, int width);

// The console bytes that turn screen `from` into `to`: only the lines that differ are
// rewritten (cursor to the line, the line, clear to its end). An empty `from` line is blank.
std::string Redraw(const Screen& from, const Screen& to);

}  // namespace dmp
