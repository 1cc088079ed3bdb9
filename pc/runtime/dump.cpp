#include "pc/runtime/dump.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/cp437.h"

namespace vgaterm {

std::string TextDump(const vga::State& s) {
  std::string out;
  out.reserve(vga::kRows * (vga::kCols * 3 + 1));
  for (int r = 0; r < vga::kRows; ++r) {
    for (int c = 0; c < vga::kCols; ++c) cp437::AppendUtf8(out, s.text[r * vga::kCols + c].ch);
    out += '\n';
  }
  return out;
}

std::string NonBlankLines(const vga::State& s) {
  std::string out;
  for (int r = 0; r < vga::kRows; ++r) {
    const vga::Cell* row = &s.text[r * vga::kCols];
    int last = vga::kCols - 1;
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

bool WriteFileAtomically(const std::string& path, const std::string& content,
                         std::string& error) {
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  const int write_errno = errno;
  if (std::fclose(f) != 0 || !ok) {
    error = path + ": " + std::strerror(ok ? errno : write_errno);
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::string ShotFolder(std::string&) { return "."; }

const vga::Font* SharedFont(std::string& error) {
  static std::unique_ptr<vga::Font> font;
  static std::string load_error;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto f = std::make_unique<vga::Font>();
    if (machine::LoadFont(machine::DefaultFontPath(), *f, load_error, machine::kCellHeight)) {
      font = std::move(f);
    }
  }
  if (!font) error = load_error;
  return font.get();
}

bool SaveShot(const vga::State& s, const std::string& path, std::string& error) {
  const vga::Font* font = SharedFont(error);
  if (!font) return false;
  vga::Frame frame;
  vga::Render(s, *font, /*blink_on=*/true, /*cursor_on=*/false, frame);
  return vga::SavePng(path, frame, error);
}

}  // namespace vgaterm
