#include "pc/host/capture.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "pc/host/recording.h"
#include "pc/runtime/font.h"
#include "posix/posix.h"

namespace vgaterm {
namespace {

// What Scroll Lock records: H.264, to show someone; --record FILE.mkv is the lossless one.
constexpr const char* kRecordingSuffix = ".mp4";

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
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    std::string path;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] == '\\' && i + 2 < value.size()) ++i;
      path += value[i];
    }
    if (path.rfind("$HOME", 0) == 0 && (path.size() == 5 || path[5] == '/')) {
      if (home.empty()) continue;
      path = home + path.substr(5);
    }
    if (path.empty() || path[0] != '/') continue;
    found = path;  // the last assignment wins, as in the shell
  }
  return found;
}

std::string Timestamp() {
  char buf[32];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// A shot saved, or why not; whether it was.
bool Say(bool saved, const std::string& path, const std::string& error) {
  if (saved) {
    std::fprintf(stderr, "vgaterm: saved %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "vgaterm: cannot save the screenshot: %s\n", error.c_str());
  }
  return saved;
}

// Characters of UTF-8 text (its bytes that do not continue one).
std::size_t Columns(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// `text` without its first characters, "..." in their place, in `columns` at most.
std::string CutLeft(const std::string& text, std::size_t columns) {
  if (Columns(text) <= columns) return text;
  std::size_t at = 0, drop = Columns(text) - columns + 3;
  while (drop > 0 || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) --drop;
    ++at;
  }
  return "..." + text.substr(at);
}

// "Saved vgaterm-...-native.png and -shown.png in ~/Pictures/vgaterm", in `columns` at most.
std::string SavedNote(const std::string& name, bool shown, std::size_t columns) {
  const std::size_t slash = name.rfind('/');
  std::string folder = name.substr(0, slash);
  const std::string home = posix::AbsoluteVariable("HOME");
  if (!home.empty() && home != "/" && folder.rfind(home + "/", 0) == 0) {
    folder = "~" + folder.substr(home.size());
  }
  const std::string files =
      "Saved " + name.substr(slash + 1) + "-native.png" + (shown ? " and -shown.png" : "") + " in ";
  return files + CutLeft(folder, columns > Columns(files) + 4 ? columns - Columns(files) : 4);
}

}  // namespace

bool SaveShot(const vga::State& s, const std::string& path, std::string& error) {
  const vga::Font* font = SharedFont(error);
  if (!font) return false;
  vga::Frame frame;
  vga::Render(s, *font, /*blink_on=*/true, /*cursor_on=*/false, frame);
  return vga::SavePng(path, frame, error);
}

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
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    error = "cannot make the folder " + folder + ": " +
            (ec ? ec.message() : std::string("a file is in its place"));
    return {};
  }
  return folder;
}

std::string NewCaptureName(std::initializer_list<const char*> suffixes, std::string& error) {
  const std::string folder = ShotFolder(error);
  if (folder.empty()) return {};
  const std::string base = folder + "/vgaterm-" + Timestamp();
  auto taken = [&](const std::string& name) {
    for (const char* suffix : suffixes) {
      if (access((name + suffix).c_str(), F_OK) == 0) return true;
    }
    return false;
  };
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

std::string Capture::PrintScreen(const vga::State& s,
                                 const std::function<bool(vga::Frame&)>& shown) {
  std::string error;
  const std::string name = NewCaptureName({"-native.png", "-shown.png"}, error);
  // The reason's end says most ("Not a directory"): a long one loses its start.
  auto failed = [&] {
    const std::string head = "Cannot save the screenshot: ";
    return head + CutLeft(error, kNoteColumns - Columns(head));
  };
  if (name.empty()) {
    std::fprintf(stderr, "vgaterm: cannot save the screenshot: %s\n", error.c_str());
    return failed();
  }
  const std::string native = name + "-native.png";
  if (!Say(SaveShot(s, native, error), native, error)) return failed();
  vga::Frame frame;
  if (!shown(frame)) return SavedNote(name, false, kNoteColumns);
  const std::string as_shown = name + "-shown.png";
  const bool both = Say(vga::SavePng(as_shown, frame, error), as_shown, error);
  return SavedNote(name, both, kNoteColumns);
}

void Capture::ToggleRecording() {
  if (!recording_) return;
  if (recording_->active()) {
    recording_->Stop();
    return;
  }
  std::string error;
  const std::string name = NewCaptureName({kRecordingSuffix}, error);
  if (name.empty()) {
    std::fprintf(stderr, "vgaterm: cannot record: %s\n", error.c_str());
    return;
  }
  recording_->Start(name + kRecordingSuffix);
}

bool Capture::recording() const { return recording_ && recording_->active(); }

}  // namespace vgaterm
