// The gallery's GIFs: each shows the kind it is there for, and Pillow reads what was written.
#include "pack/gallery.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "tests/pack/util.h"

namespace {

const std::string kGifs = DEMO_PACK_DIR "/gifs/";

struct Slurped {
  GifFileType* gif = nullptr;
  explicit Slurped(const std::string& path) {
    int err = 0;
    gif = DGifOpenFileName(path.c_str(), &err);
    if (gif && DGifSlurp(gif) != GIF_OK) {
      DGifCloseFile(gif, &err);
      gif = nullptr;
    }
  }
  ~Slurped() {
    int err;
    if (gif) DGifCloseFile(gif, &err);
  }
};

bool HasLoopExtension(GifFileType* g) {
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage& s = g->SavedImages[i];
    for (int e = 0; e < s.ExtensionBlockCount; ++e)
      if (s.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE &&
          s.ExtensionBlocks[e].ByteCount == 11 &&
          std::memcmp(s.ExtensionBlocks[e].Bytes, "NETSCAPE2.0", 11) == 0)
        return true;
  }
  return false;
}

GraphicsControlBlock Control(GifFileType* g, int i) {
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(g, i, &gcb);
  return gcb;
}

std::size_t ColoursUsed(GifFileType* g) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage& s = g->SavedImages[i];
    const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : g->SColorMap;
    for (int p = 0; p < s.ImageDesc.Width * s.ImageDesc.Height; ++p) {
      const GifColorType& c = map->Colors[s.RasterBits[p]];
      seen.insert(c.Red << 16 | c.Green << 8 | c.Blue);
    }
  }
  return seen.size();
}

TEST(Gallery, EachPictureShowsItsKind) {
  struct Kind {
    const char* file;
    const char* what;
    std::function<bool(GifFileType*)> holds;
  };
  const Kind kinds[] = {
      {"tarkos.gif", "interlaced",
       [](GifFileType* g) { return g->SavedImages[0].ImageDesc.Interlace; }},
      {"harbor.gif", "local colour tables",
       [](GifFileType* g) {
         return g->ImageCount > 1 && g->SavedImages[0].ImageDesc.ColorMap &&
                g->SavedImages[1].ImageDesc.ColorMap;
       }},
      {"corsair.gif", "over 256 colours", [](GifFileType* g) { return ColoursUsed(g) > 256; }},
      {"quarry.gif", "larger than the screen",
       [](GifFileType* g) { return g->SWidth > 320 && g->SHeight > 200; }},
      {"willow.gif", "transparent",
       [](GifFileType* g) { return Control(g, 0).TransparentColor != NO_TRANSPARENT_COLOR; }},
      {"gryphon.gif", "16 colours", [](GifFileType* g) { return g->SColorMap->ColorCount == 16; }},
      {"pilgrim.gif", "2 colours", [](GifFileType* g) { return g->SColorMap->ColorCount == 2; }},
  };
  for (const Kind& k : kinds) {
    Slurped s(kGifs + k.file);
    ASSERT_NE(s.gif, nullptr) << k.file;
    EXPECT_TRUE(k.holds(s.gif)) << k.file << " is " << k.what;
  }
  // The animations: several frames with pauses, looping, and the disposal they are there for.
  struct Anim {
    const char* file;
    int disposal;
  };
  for (Anim a : {Anim{"beacon.gif", DISPOSE_PREVIOUS}, Anim{"lantern.gif", DISPOSE_BACKGROUND}}) {
    Slurped s(kGifs + a.file);
    ASSERT_NE(s.gif, nullptr) << a.file;
    EXPECT_GT(s.gif->ImageCount, 2) << a.file;
    EXPECT_TRUE(HasLoopExtension(s.gif)) << a.file;
    bool disposal = false;
    for (int i = 0; i < s.gif->ImageCount; ++i) {
      EXPECT_GT(Control(s.gif, i).DelayTime, 0) << a.file << " frame " << i;
      disposal = disposal || Control(s.gif, i).DisposalMode == a.disposal;
    }
    EXPECT_TRUE(disposal) << a.file;
  }
}

// Pillow's first image of each file has exactly the indices and colours the builder wrote:
// this is what catches a wrong interlace order or colour table.
TEST(Gallery, PillowReadsWhatWasWritten) {
  support::ScratchDir dir("packtest");
  std::vector<std::string> files;
  for (const pack::GalleryPicture& g : pack::GalleryPictures()) files.push_back(kGifs + g.file);
  std::vector<packtest::Decoded> pil = packtest::PillowDecode("gif", files, dir);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const pack::GalleryPicture& g = pack::GalleryPictures()[i];
    SCOPED_TRACE(g.file);
    pack::GifPicture want = g.make();
    ASSERT_EQ(pil[i].width, want.width);
    ASSERT_EQ(pil[i].height, want.height);
    const pack::GifFrame& f = want.frames[0];
    const auto& colours = f.local_colours.empty() ? want.global_colours : f.local_colours;
    int wrong = 0;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        int got = pil[i].pixels[std::size_t(f.top + y) * want.width + f.left + x];
        int index = f.pixels[std::size_t(y) * f.width + x];
        if (got != index) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "pixels differ from what was written";
    for (std::size_t k = 0; k < colours.size(); ++k) {
      EXPECT_EQ(pil[i].palette[3 * k], colours[k].r) << k;
      EXPECT_EQ(pil[i].palette[3 * k + 1], colours[k].g) << k;
      EXPECT_EQ(pil[i].palette[3 * k + 2], colours[k].b) << k;
    }
  }
}

}  // namespace
