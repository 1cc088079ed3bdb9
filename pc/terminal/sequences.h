// The pieces the terminal output's drawers build escape sequences from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/adapter/vga.h"

namespace vgaterm::term {

constexpr char kEsc = '\x1b';

inline void AppendInt(std::string& out, int v) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%d", v);
  out.append(buf, static_cast<std::size_t>(n));
}

// A DAC entry as 0xRRGGBB.
inline std::uint32_t Rgb24(const vga::Rgb666& c) {
  return (std::uint32_t{vga::Expand6(c.r)} << 16) | (std::uint32_t{vga::Expand6(c.g)} << 8) |
         vga::Expand6(c.b);
}

// "38;2;r;g;b" / "48;2;r;g;b", or the 256-colour form "38;5;n" (`rgb` then holds n).
inline void AppendColour(std::string& out, bool fg, std::uint32_t rgb, bool truecolor) {
  out += fg ? "38;" : "48;";
  if (truecolor) {
    out += "2;";
    AppendInt(out, static_cast<int>(rgb >> 16));
    out += ';';
    AppendInt(out, static_cast<int>((rgb >> 8) & 0xFF));
    out += ';';
    AppendInt(out, static_cast<int>(rgb & 0xFF));
  } else {
    out += "5;";
    AppendInt(out, static_cast<int>(rgb));
  }
}

}  // namespace vgaterm::term
