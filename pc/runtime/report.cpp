#include "pc/runtime/report.h"

#include "machine/cp437.h"

namespace vgaterm {

std::string TextDump(const vga::State& s) {
  std::string out;
  out.reserve(vga::kRows * (s.cols * 3 + 1));
  for (int r = 0; r < vga::kRows; ++r) {
    for (int c = 0; c < s.cols; ++c) cp437::AppendUtf8(out, s.At(r, c).ch);
    out += '\n';
  }
  return out;
}

std::string NonBlankLines(const vga::State& s) {
  std::string out;
  for (int r = 0; r < vga::kRows; ++r) {
    const vga::Cell* row = &s.At(r, 0);
    int last = s.cols - 1;
    // 0 and 255 show as blanks too.
    while (last >= 0 && (row[last].ch == ' ' || row[last].ch == 0 || row[last].ch == 0xFF)) {
      --last;
    }
    if (last < 0) continue;
    for (int c = 0; c <= last; ++c) cp437::AppendUtf8(out, row[c].ch);
    out += '\n';
  }
  return out;
}

std::string FailureReport(const vga::State& s, int code) {
  return "vgaterm: the program ended with exit code " + std::to_string(code) + "\n" +
         NonBlankLines(s);
}

}  // namespace vgaterm
