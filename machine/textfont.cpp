#include "machine/textfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/cp437.h"

namespace machine {

namespace {

// FreeType's own words for an error where it has them, else its number.
std::string FtError(FT_Error e) {
  if (const char* s = FT_Error_String(e)) return s;
  return "FreeType error " + std::to_string(e);
}

struct LibraryDone {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Rasterises the glyph of `cp` into `rows`; an empty string, or what is wrong with it.
std::string Rasterise(FT_Face face, char32_t cp, int ascender, std::uint16_t (&rows)[kCellHeight]) {
  const FT_UInt index = FT_Get_Char_Index(face, cp);
  // A blank needs no glyph.
  if (index == 0) return cp == U' ' || cp == U'\u00A0' ? "" : "has no glyph";
  if (const FT_Error e = FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO)) return FtError(e);
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    if (const FT_Error e = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) return FtError(e);
  }
  if (slot->advance.x != kCellWidth * 64) return "is not 9 pixels wide";
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode != FT_PIXEL_MODE_MONO) {
    return "is not a monochrome bitmap";
  }
  const int left = slot->bitmap_left, top = ascender - slot->bitmap_top;
  for (unsigned y = 0; y < bm.rows; ++y) {
    const unsigned char* line = bm.buffer + static_cast<long>(y) * bm.pitch;
    for (unsigned x = 0; x < bm.width; ++x) {
      if (!(line[x / 8] & (0x80 >> (x % 8)))) continue;
      const int px = left + static_cast<int>(x), py = top + static_cast<int>(y);
      if (px < 0 || px >= kCellWidth || py < 0 || py >= kCellHeight) {
        return "does not fit a 9x16 cell";
      }
      rows[py] = static_cast<std::uint16_t>(rows[py] | (1 << (kCellWidth - 1 - px)));
    }
  }
  return {};
}

bool Missing(const std::string& path, std::string& error) {
  struct stat st;
  if (path.empty()) {
    error = "(none given)";
    return true;
  }
  if (stat(path.c_str(), &st) == 0) return false;
  const int err = errno;
  error = path + ": " + std::strerror(err);
  return err == ENOENT || err == ENOTDIR;
}

}  // namespace

TextFont WithNinthColumn(const Font& font) {
  TextFont t;
  for (int g = 0; g < 256; ++g) {
    const bool line = g >= 0xC0 && g <= 0xDF;
    for (int y = 0; y < kCellHeight; ++y) {
      const std::uint8_t bits = font.glyphs[g][y];
      t.glyphs[g][y] = static_cast<std::uint16_t>((bits << 1) | (line ? (bits & 1) : 0));
    }
  }
  return t;
}

bool LoadRomFont(const std::string& path, TextFont& font, std::string& error) {
  FT_Library raw_lib = nullptr;
  if (const FT_Error e = FT_Init_FreeType(&raw_lib)) {
    error = path + ": cannot start FreeType: " + FtError(e);
    return false;
  }
  std::unique_ptr<FT_LibraryRec_, LibraryDone> lib(raw_lib);
  FT_Face raw_face = nullptr;
  if (const FT_Error e = FT_New_Face(lib.get(), path.c_str(), 0, &raw_face)) {
    error = path + ": " + (e == FT_Err_Cannot_Open_Resource ? std::string(std::strerror(errno))
                                                            : "not a font: " + FtError(e));
    return false;
  }
  std::unique_ptr<FT_FaceRec_, FaceDone> face(raw_face);
  if (const FT_Error e = FT_Set_Pixel_Sizes(face.get(), 0, kCellHeight)) {
    error = path + ": cannot be drawn at 16 pixels: " + FtError(e);
    return false;
  }
  // The cell is the font's ascender and descender: 12 and 4 pixels for the VGA's.
  const FT_Size_Metrics& m = face->size->metrics;
  const int ascender = static_cast<int>(m.ascender >> 6);
  const int descender = static_cast<int>(-m.descender >> 6);
  if (ascender + descender != kCellHeight || (m.ascender & 63) != 0) {
    error = path + ": its cell is not 16 pixels high at 16 pixels";
    return false;
  }
  auto out = std::make_unique<TextFont>();
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = cp437::ToUnicode(static_cast<std::uint8_t>(b));
    const std::string wrong = Rasterise(face.get(), cp, ascender, out->glyphs[b]);
    if (!wrong.empty()) {
      char what[64];
      std::snprintf(what, sizeof what, ": the glyph of CP437 %02Xh (U+%04X) ", b,
                    static_cast<unsigned>(cp));
      error = path + what + wrong;
      return false;
    }
  }
  font = *out;
  return true;
}

const char* DefaultRomFontPath() { return VGA_ROM_FONT; }

bool LoadTextFont(const TextFontFiles& files, TextFont& font, std::string& error,
                  std::string& note, TextFontSource* source) {
  note.clear();
  std::string rom_error;
  const bool rom_missing = Missing(files.rom, rom_error);
  if (!rom_missing && LoadRomFont(files.rom, font, rom_error)) {
    if (source) *source = TextFontSource::kRom;
    return true;
  }
  std::string console_error;
  auto console = std::make_unique<Font>();
  if (!files.console.empty() &&
      LoadFont(files.console, *console, console_error, kCellHeight)) {
    font = WithNinthColumn(*console);
    if (!rom_missing) note = rom_error + "; drawing text with " + files.console + " instead";
    if (source) *source = TextFontSource::kConsole;
    return true;
  }
  if (files.console.empty()) console_error = "(none given)";
  error = std::string("no font to draw text with: the VGA ROM font ") + rom_error +
          "; the console font " + console_error + ". Install " + kRomFontPackage +
          " (apt install " + kRomFontPackage + "), which has the VGA ROM font";
  return false;
}

}  // namespace machine
