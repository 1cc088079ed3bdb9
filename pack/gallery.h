// The gallery's ten GIF pictures, each showing the viewer a different side of the format.
#pragma once

#include <string>
#include <vector>

#include "pack/gifwriter.h"

namespace pack {

struct GalleryPicture {
  std::string file;  // as the gallery menu names it
  std::string kind;  // what it exercises
  GifPicture (*make)();
};

const std::vector<GalleryPicture>& GalleryPictures();

}  // namespace pack
