// mkpack OUTDIR [FONT]: writes the demo pack's pictures, art, GIFs, player settings and DOS
// programs into OUTDIR. The modules are written by the build beside it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "pack/art.h"
#include "pack/canvas.h"
#include "pack/dosstub.h"
#include "pack/gallery.h"
#include "pack/pictures.h"
#include "pack/vrn.h"
#include "posix/posix.h"

namespace {

constexpr char kUsage[] = "usage: mkpack OUTDIR [FONT.psf.gz]\n";

// A format string: Help puts the default font's path in place of the %s.
constexpr char kHelp[] =
    "Writes the demo pack's pictures, ANSI art, GIFs, player settings and DOS programs into\n"
    "OUTDIR (made when missing); mkmodules writes its music. The pictures' text is drawn with\n"
    "FONT, the VGA 8x16 font (default %s).\n"
    "  --help     this text\n"
    "  --version  the version\n";

std::string Help() {
  // The extra 256 bytes make room for the font path; snprintf would cut a longer one short instead
  // of overrunning the buffer.
  char text[sizeof kHelp + 256];
  std::snprintf(text, sizeof text, kHelp, machine::DefaultFontPath());
  return text;
}


// A folder that already exists counts as success, so the tool can run again over an earlier pack.
// Only the last part of the path is created, so parents must come first.
bool MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "mkpack: %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

// Written beside the target and renamed into place, so a failed build leaves no half file.
bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  // The same folder as the target, which keeps the rename within one file system, where it
  // replaces an old file in a single step.
  std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    // Closing flushes the buffer, so a full disk may show only now; the stream is therefore tested
    // after the close.
    out.close();
    if (!out) {
      std::fprintf(stderr, "mkpack: %s: cannot write\n", tmp.c_str());
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "mkpack: %s: %s\n", path.c_str(), std::strerror(errno));
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// The text goes out byte for byte, since WriteFile opens in binary mode: line ends must already be
// as the reader wants them.
bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, text.data(), text.size());
}

}  // namespace

// Runs the steps in turn and stops at the first failure with exit code 1; files finished before
// that stay in place.
int main(int argc, char** argv) {
  // A code of 0 or more ends the run here; a negative one means the arguments are fit to use.
  if (const int code = posix::ToolArguments(argc, argv, "mkpack", kUsage, Help(), 1, 2);
      code >= 0) {
    return code;
  }
  std::string out = argv[1];
  std::string font_path = argc == 3 ? argv[2] : machine::DefaultFontPath();
  pack::Font font;
  std::string error;
  if (!machine::LoadFont(font_path, font, error)) {
    std::fprintf(stderr, "mkpack: %s\n", error.c_str());
    return 1;
  }
  // The empty entry makes OUTDIR itself, and has to come first because the others lie inside it.
  for (const char* dir : {"", "/menufile", "/ansi", "/gifs", "/music", "/vornapp"})
    if (!MakeDir(out + dir)) return 1;

  for (const std::string& name : pack::PictureNames()) {
    pack::Canvas canvas;
    pack::DrawNamedPicture(name, font, canvas);
    std::vector<std::uint8_t> file = pack::EncodeVrn(canvas);
    // Checked before writing, so an oversized picture never replaces a good file from an earlier
    // run.
    if (file.size() > pack::kMaxVrnBytes) {
      std::fprintf(stderr, "mkpack: %s.vrn: %zu bytes, more than the menu reads\n", name.c_str(),
                   file.size());
      return 1;
    }
    if (!WriteFile(out + "/menufile/" + name + ".vrn", file.data(), file.size())) return 1;
  }

  // An exception thrown while the art is made becomes a message and exit code 1 instead of ending
  // the program abruptly.
  try {
    if (!WriteText(out + "/ansi/thistle.ans", pack::MakeThistleArt()) ||
        !WriteText(out + "/ansi/cobble.ans", pack::MakeCobbleArt()))
      return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkpack: %s\n", e.what());
    return 1;
  }

  // Each picture is drawn by make just before it is written and released afterwards, so only one
  // is held in memory at a time.
  for (const pack::GalleryPicture& g : pack::GalleryPictures()) {
    std::string path = out + "/gifs/" + g.file;
    if (!pack::WriteGif(path, g.make(), error)) {
      std::fprintf(stderr, "mkpack: %s\n", error.c_str());
      return 1;
    }
  }

  // The player's settings: channels, then the sample rate.
  if (!WriteText(out + "/vornuse.cfg", "2\r\n44100\r\n")) return 1;

  // The DOS programs, under the names the menu's commands find them by; the info viewer is
  // stored under a name DOS does not run.
  const struct {
    const char* path;
    const char* name;
  } programs[] = {{"/gifs/2SHOW.EXE", "2SHOW"}, {"/music/DMP.EXE", "DMP"},
                  {"/vornapp/VORN.VRN", "VORN"}};
  // The name goes into the stub's message, while the path only decides where the file is stored,
  // so the two may differ.
  for (const auto& p : programs) {
    const std::vector<std::uint8_t> stub = pack::DosStub(p.name);
    if (!WriteFile(out + p.path, stub.data(), stub.size())) return 1;
  }
  return 0;
}
