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

std::string ShownName(std::string_view name) {
  std::string out;
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) {
      out += '^';
      out += b == 0x7F ? '?' : static_cast<char>(b + 0x40);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string ProgramLine(std::string_view line) {
  std::string out;
  for (char ch : ShownName(line)) cp437::AppendUtf8(out, static_cast<std::uint8_t>(ch));
  return out + "\n";
}

std::string FailedFileLine(std::string_view file) {
  if (file.empty()) return {};
  return "vgaterm: the file the program failed on: " + ProgramLine(file);
}

std::string FailureReport(const vga::State& s, int code, std::string_view file) {
  return "vgaterm: the program ended with exit code " + std::to_string(code) + "\n" +
         FailedFileLine(file) + NonBlankLines(s);
}

std::string FailureNote(int code, std::string_view file) {
  const std::string tail = ". Press a key to close. ";
  if (file.empty()) return " The program ended with exit code " + std::to_string(code) + tail;
  const std::string head = " Exit code " + std::to_string(code) + " on ";
  std::string name = ShownName(file);
  const std::size_t room = vga::kCols - head.size() - tail.size();
  if (name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
  return head + name + tail;
}

}  // namespace vgaterm
