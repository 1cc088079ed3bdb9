// The recording's picture: the native frame (320x200 or 720x400) as the monitor shows it, at
// 4:3 in square pixels, through the window's scaler, so the two look alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/adapter/render.h"

namespace vgaterm::record {

// 960x720: the window's own size on a desktop with room for it, three times a picture's width,
// and small enough for H.264 at 70 frames a second on a fraction of a core.
constexpr int kWidth = 960;
constexpr int kHeight = 720;

// `native` scaled to `width` x `height` into `out` (rows `stride` pixels apart) as the window
// shows it by default: sharp (pc/window/scale.h), at 4:3 with black around it. An empty frame
// is black.
void ScaleShown(const vga::Frame& native, std::uint32_t* out, int width, int height,
                std::ptrdiff_t stride);

}  // namespace vgaterm::record
