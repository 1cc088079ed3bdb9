// The .vrn picture file: an 8-bit, single-plane PCX layout. A 128-byte header, the pixels
// run-length coded row by row, then 12 and the 768-byte palette with 8-bit components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/canvas.h"

namespace pack {

// The menu program reads at most this many bytes of a picture and takes the palette from the
// end of what it read, so a file must not be longer.
constexpr std::size_t kMaxVrnBytes = 65000;

std::vector<std::uint8_t> EncodeVrn(const Canvas& c);

// Decodes a 320x200 picture as the menu program does (palette shifted back to 6 bits), checking
// what the menu program takes on trust; false with a reason for anything else.
bool DecodeVrn(const std::vector<std::uint8_t>& file, Canvas& c, std::string& error);

}  // namespace pack
