#include "pc/runtime/font.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vgaterm {
namespace {

// The build's font files, or the ones the environment names instead.
machine::TextFontFiles FontFiles() {
  machine::TextFontFiles files;
  if (const char* rom = std::getenv(kRomFontVariable)) files.rom = rom;
  if (const char* console = std::getenv(kConsoleFontVariable)) files.console = console;
  return files;
}

}  // namespace

const vga::Font* SharedFont(std::string& error) {
  static std::unique_ptr<vga::Font> font;
  static std::string load_error;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto f = std::make_unique<vga::Font>();
    std::string note;
    if (machine::LoadTextFont(FontFiles(), *f, load_error, note)) font = std::move(f);
    if (!note.empty()) std::fprintf(stderr, "vgaterm: %s\n", note.c_str());
  }
  if (!font) error = load_error;
  return font.get();
}

}  // namespace vgaterm
