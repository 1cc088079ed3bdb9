/*
 * Turns the adapter's state into text or a PNG, and finds the folder where pictures go. The text
 * functions read the character cells and ignore their colours, and FailureReport builds on
 * NonBlankLines. SaveShot gets its font from SharedFont, which keeps one result for the whole
 * process, and hands the rendered frame to the PNG writer. ShotFolder works through its sources in
 * order and creates the folder before returning it.
 */
#include "pc/runtime/dump.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "machine/cp437.h"

namespace vgaterm {

std::string TextDump(const vga::State& s) {
  std::string out;
  // A CP437 character takes at most three bytes in UTF-8, so 80 columns reserve 25 * 241 = 6025
  // bytes and the string need not grow.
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
    // The scan ran off the left edge, so the whole row is blank and gets no line at all.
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

namespace {

// XDG_PICTURES_DIR of a user-dirs.dirs: a shell assignment of a quoted "$HOME/..." or absolute
// path. Empty when the file or the line is missing or the value is neither.
std::string PicturesFromUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  std::string line, found;
  const std::string key = "XDG_PICTURES_DIR=";
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // The length test keeps a lone quote from passing as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    std::string path;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      // A backslash makes the next character literal. The bound leaves the closing quote out, so a
      // backslash right before it is kept as it is.
      if (value[i] == '\\' && i + 2 < value.size()) ++i;
      path += value[i];
    }
    // The name must end after $HOME: with home /h, $HOME/Pics becomes /h/Pics, while $HOMEWORK/x
    // stays unexpanded and is dropped below as not absolute.
    if (path.rfind("$HOME", 0) == 0 && (path.size() == 5 || path[5] == '/')) {
      if (home.empty()) continue;
      path = home + path.substr(5);
    }
    if (path.empty() || path[0] != '/') continue;
    found = path;  // the last assignment wins, as in the shell
  }
  return found;
}

// The build's font files, or the ones the environment names instead.
machine::TextFontFiles FontFiles() {
  machine::TextFontFiles files;
  if (const char* rom = std::getenv(kRomFontVariable)) files.rom = rom;
  if (const char* console = std::getenv(kConsoleFontVariable)) files.console = console;
  return files;
}

}  // namespace

std::string ShotFolder(std::string& error) {
  const std::string home = posix::AbsoluteVariable("HOME");
  std::string pictures = posix::AbsoluteVariable("XDG_PICTURES_DIR");
  if (pictures.empty()) {
    std::string config = posix::AbsoluteVariable("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!config.empty()) pictures = PicturesFromUserDirs(config + "/user-dirs.dirs", home);
  }
  if (pictures.empty() && !home.empty()) pictures = home + "/Pictures";
  if (pictures.empty()) {
    error = "no folder for it: neither XDG_PICTURES_DIR nor HOME is set";
    return {};
  }
  const std::string folder = pictures + "/vgaterm";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An existing folder is no error for create_directories. When neither call sets ec, the path
  // exists as something other than a folder, hence the fixed text in the message.
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    error = "cannot make the folder " + folder + ": " +
            (ec ? ec.message() : std::string("a file is in its place"));
    return {};
  }
  return folder;
}

const vga::Font* SharedFont(std::string& error) {
  static std::unique_ptr<vga::Font> font;
  static std::string load_error;
  static bool tried = false;
  if (!tried) {
    // Set before the load, so a failure is not tried again: later calls return nullptr with the
    // same stored error. A loaded font stays owned by the static pointer, and callers must not
    // free it.
    tried = true;
    auto f = std::make_unique<vga::Font>();
    std::string note;
    if (machine::LoadTextFont(FontFiles(), *f, load_error, note)) font = std::move(f);
    if (!note.empty()) std::fprintf(stderr, "vgaterm: %s\n", note.c_str());
  }
  if (!font) error = load_error;
  return font.get();
}

bool SaveShot(const vga::State& s, const std::string& path, std::string& error) {
  // Render takes a font in picture mode as well, so without one no shot is saved in either mode.
  const vga::Font* font = SharedFont(error);
  if (!font) return false;
  vga::Frame frame;
  vga::Render(s, *font, /*blink_on=*/true, /*cursor_on=*/false, frame);
  return vga::SavePng(path, frame, error);
}

}  // namespace vgaterm
