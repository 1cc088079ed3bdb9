// The VGA ROM font's glyphs as the build rasterised them (romtable, from the CMake setting
// VGA_ROM_FONT): the text font of a build that embeds it rather than reading the font file with
// FreeType, such as the web's. In machine_romtable.
#pragma once

#include "machine/textfont.h"

namespace machine {

extern const TextFont kRomGlyphs;

}  // namespace machine
