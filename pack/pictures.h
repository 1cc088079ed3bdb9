// The pack's menu, opening, closing and slide-show pictures, drawn from code.
#pragma once

#include <string>
#include <vector>

#include "pack/canvas.h"

namespace pack {

// The picture names as the menu program asks for them, below menufile/, without ".vrn".
std::vector<std::string> PictureNames();

// Draws one picture; false for a name that is not one of PictureNames().
bool DrawNamedPicture(const std::string& name, const Font& font, Canvas& c);

// Slide-show frame `index` of `count`: one swing of a pendulum, eased at both ends so that
// playing the frames forward and back again loops without a jolt.
void DrawSlide(int index, int count, const Font& font, Canvas& c);

}  // namespace pack
