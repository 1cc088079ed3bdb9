// The pack's two ANSI art files: CP437 half-block pictures in the 16 text colours, written with
// SGR colours and cursor moves, lines ended by CR LF, then Ctrl-Z and a SAUCE record.
#pragma once

#include <string>

namespace pack {

constexpr int kArtColumns = 79;  // one short of the screen, so no line wraps on its own
constexpr std::size_t kMaxArtLineBytes = 255;  // the viewer keeps this much of a line

std::string MakeThistleArt();  // a tall picture, over 100 lines
std::string MakeCobbleArt();   // a short one, under 25 lines

}  // namespace pack
