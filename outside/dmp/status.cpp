#include "outside/dmp/status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/shown.h"

namespace dmp {
namespace {

// SGR colours of the screen.
constexpr char kNormal[] = "\x1b[0;37;40m";
constexpr char kLabel[] = "\x1b[0;36;40m";
constexpr char kValue[] = "\x1b[1;37;40m";
constexpr char kHeader[] = "\x1b[1;37;44m";
constexpr char kGreen[] = "\x1b[1;32;40m";
constexpr char kYellow[] = "\x1b[1;33;40m";
constexpr char kRed[] = "\x1b[1;31;40m";
constexpr char kDim[] = "\x1b[0;30;40m\x1b[1m";

constexpr char kFullBlock = '\xDB';
constexpr char kLightShade = '\xB0';
constexpr int kBarWidth = 64;

// Columns a line takes on screen: its text without the escape sequences.
std::size_t VisibleLength(const std::string& line) {
  std::size_t n = 0;
  bool in_sequence = false;
  for (char c : line) {
    if (c == '\x1b') in_sequence = true;
    else if (!in_sequence) ++n;
    else if (c >= 0x40 && c != '[') in_sequence = false;
  }
  return n;
}

std::string Fit(const std::string& text, std::size_t width) {
  return text.size() <= width ? text : text.substr(0, width);
}

std::string Field(const char* label, const std::string& value) {
  char head[16];
  std::snprintf(head, sizeof head, "  %-10s", label);
  return kLabel + std::string(head) + kValue + Fit(value, kScreenColumns - 12) + kNormal;
}

std::string Bar(const char* name, float level) {
  int lit = LitCells(level, kBarWidth);
  // Green to 3/4 of the bar, yellow to 15/16, red above.
  int green = std::min(lit, kBarWidth * 3 / 4);
  int yellow = std::min(lit, kBarWidth * 15 / 16) - green;
  int red = lit - green - yellow;
  std::string line = kLabel + std::string("  ") + name + "  " + kGreen + std::string(green, kFullBlock) +
                     kYellow + std::string(yellow, kFullBlock) + kRed +
                     std::string(red, kFullBlock) + kDim +
                     std::string(kBarWidth - lit, kLightShade) + kNormal;
  return line;
}

}  // namespace

std::string FormatTime(double seconds) {
  if (std::isnan(seconds) || seconds >= 3600.0 * 1000) return "?:??";
  long s = seconds > 0 ? static_cast<long>(seconds) : 0;
  char out[24];
  if (s >= 3600) std::snprintf(out, sizeof out, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(out, sizeof out, "%ld:%02ld", s / 60, s % 60);
  return out;
}

int LitCells(float level, int width) {
  if (!(level > 0)) return 0;
  double db = 20 * std::log10(std::min(1.0f, level));
  double fraction = std::clamp((db + 48) / 48, 0.0, 1.0);
  return static_cast<int>(std::lround(fraction * width));
}

Screen DrawStatus(const Status& s) {
  Screen lines;
  std::string head = " dmp - module player";
  std::string file =
      Fit(Shown(s.file, ShownOn::kConsole), kScreenColumns - head.size() - 2) + " ";
  lines[0] = kHeader + head + std::string(kScreenColumns - head.size() - file.size(), ' ') + file +
             kNormal;
  if (s.loading) {
    lines[2] = kLabel + std::string("  Loading the module...") + kNormal;
    lines[24] = kLabel + std::string("  ESC stop") + kNormal;
    return lines;
  }
  lines[2] = Field("Title", s.title.empty() ? "(untitled)" : s.title);
  lines[3] = Field("Format", s.format);
  lines[4] = Field("Channels", std::to_string(s.module_channels) + " in the module, played at " +
                                   std::to_string(s.rate) + " Hz " +
                                   (s.out_channels == 1 ? "mono" : "stereo"));
  lines[5] = Field("Position", "song " + std::to_string(s.song + 1) + "/" +
                                   (s.songs > 0 ? std::to_string(s.songs) : "?") + "   order " +
                                   std::to_string(s.order) + "/" +
                                   std::to_string(std::max(0, s.orders - 1)) + "   row " +
                                   std::to_string(s.row) + "/" + std::to_string(std::max(0, s.rows - 1)));
  lines[6] = Field("Time", FormatTime(s.elapsed_s) + " / " + FormatTime(s.length_s) +
                               (s.paused ? "   (paused)" : ""));
  if (s.out_channels == 1) {
    lines[8] = Bar("M", s.levels[0]);
  } else {
    lines[8] = Bar("L", s.levels[0]);
    lines[10] = Bar("R", s.levels[1]);
  }
  for (std::size_t i = 0; i < s.notes.size() && i < 4; ++i)
    lines[12 + i] = kYellow + std::string("  ") +
                    Fit(Shown(s.notes[i], ShownOn::kConsole), kScreenColumns - 2) + kNormal;
  lines[24] = kLabel +
              std::string("  Space pause   Left/Right order   PgUp/PgDn song   ESC stop") + kNormal;
  return lines;
}

std::string Redraw(const Screen& from, const Screen& to) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    if (from[row] == to[row]) continue;
    out += "\x1b[" + std::to_string(row + 1) + ";1H" + kNormal;
    out += to[row];
    // After a full line the cursor has wrapped: a clear would hit the next line.
    if (VisibleLength(to[row]) < kScreenColumns) out += "\x1b[K";
  }
  return out;
}

}  // namespace dmp
