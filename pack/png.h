// An RGB picture written as a PNG with libpng, for the icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// `rgb` is width x height pixels of three bytes, row after row, top to bottom. Written beside
// `path` and renamed into place, so a failed write leaves no file. False with a reason.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
              std::string& error);

}  // namespace pack
