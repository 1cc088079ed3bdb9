// What a recording's file name asks for: .mkv (lossless) or .mp4 (to share).
#pragma once

#include <cctype>
#include <cstring>
#include <string>

namespace vgaterm::record {

enum class Container { kMatroska, kMp4 };

// .mkv or .mp4 (in any case); false for any other name.
inline bool ContainerOf(const std::string& path, Container& out) {
  auto ends_with = [&](const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (path.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(path[path.size() - n + i]);
      if (std::tolower(c) != suffix[i]) return false;
    }
    return true;
  };
  if (ends_with(".mkv")) {
    out = Container::kMatroska;
    return true;
  }
  if (ends_with(".mp4")) {
    out = Container::kMp4;
    return true;
  }
  return false;
}

}  // namespace vgaterm::record
