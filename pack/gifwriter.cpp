/*
 * Turns a GifPicture into a file through giflib, in the order the format demands: screen and
 * global table, loop extension, then for each frame its control extension, image descriptor and
 * lines. Any failure fills in the error, removes the partial file and returns false. The colour
 * maps are owned here and freed after use, as giflib keeps copies of its own.
 */
#include "pack/gifwriter.h"

#include <gif_lib.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace pack {

namespace {

struct MapDeleter {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using Map = std::unique_ptr<ColorMapObject, MapDeleter>;

// giflib accepts only power-of-two sizes, so 3 colours become 4 entries, the rest black. Colours
// past 256 are dropped. An empty list gives null, which giflib takes as no table.
Map MakeMap(const std::vector<Rgb8>& colours) {
  if (colours.empty()) return nullptr;
  int size = 2;
  while (size < int(colours.size()) && size < 256) size *= 2;
  std::vector<GifColorType> entries(size, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colours.size() && i < 256; ++i)
    entries[i] = {colours[i].r, colours[i].g, colours[i].b};
  return Map(GifMakeMapObject(size, entries.data()));
}

}  // namespace

bool WriteGif(const std::string& path, const GifPicture& picture, std::string& error) {
  int err = 0;
  // With false as the second argument, an existing file is overwritten.
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
  if (gif == nullptr) {
    error = path + ": " + GifErrorString(err);
    return false;
  }
  // Must come before the screen descriptor, which writes the version header; the extensions below
  // belong to GIF89a.
  EGifSetGifVersion(gif, true);
  // Reads the error before closing, because EGifCloseFile frees gif. It returns false so that a
  // caller can return its result directly.
  auto fail = [&](const char* what) {
    error =
        path + ": " + what + ": " + (GifErrorString(gif->Error) ? GifErrorString(gif->Error) : "?");
    int close_err;
    EGifCloseFile(gif, &close_err);
    std::remove(path.c_str());
    return false;
  };

  Map global = MakeMap(picture.global_colours);
  if (EGifPutScreenDesc(gif, picture.width, picture.height, 8, picture.background, global.get()) ==
      GIF_ERROR)
    return fail("screen");
  if (picture.loop) {
    static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block number 1, then a 16-bit repeat count, low byte first, where 0 means without end.
    static const GifByteType kForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof kApp, kApp) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof kForever, kForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR)
      return fail("loop extension");
  }
  for (const GifFrame& f : picture.frames) {
    // A control extension applies to the image that follows it, so it is written before the
    // descriptor.
    if (f.control) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = f.disposal;
      gcb.UserInputFlag = false;
      gcb.DelayTime = f.delay_cs;
      gcb.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_ERROR)
        return fail("control extension");
    }
    Map local = MakeMap(f.local_colours);
    if (EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local.get()) ==
        GIF_ERROR)
      return fail("image");
    // giflib writes lines in the order given: an interlaced image wants its four passes.
    std::vector<int> order;
    // For a height of 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    if (f.interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < f.height; y += kStep[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> row(f.width);
    for (int y : order) {
      // Copied into a scratch row because EGifPutLine may alter the line it is given. The frame
      // must hold width x height pixels.
      for (int x = 0; x < f.width; ++x) row[x] = f.pixels[std::size_t(y) * f.width + x];
      if (EGifPutLine(gif, row.data(), f.width) == GIF_ERROR) return fail("pixels");
    }
  }
  if (EGifCloseFile(gif, &err) == GIF_ERROR) {
    error = path + ": " + GifErrorString(err);
    std::remove(path.c_str());
    return false;
  }
  chmod(path.c_str(), 0644);  // giflib creates its files readable by the owner only
  return true;
}

}  // namespace pack
