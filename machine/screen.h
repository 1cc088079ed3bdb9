// The VGA's two screens as the programs and the console both see them: the 320x200 picture of
// mode 19 (13h), one byte per pixel, and the 80x25 text mode 3 of 9x16 cells; both refreshed
// at 70 Hz.
#pragma once

namespace machine {

// BIOS video modes.
constexpr int kTextMode = 3;      // 80x25 colour text
constexpr int kPictureMode = 19;  // 13h: 320x200 in 256 colours

// Whether the BIOS mode set knows `mode`: the colour text modes 0-3 and the picture mode. Any
// other number is ignored, as the BIOS ignores modes the adapter lacks.
constexpr bool ModeExists(int mode) { return (mode >= 0 && mode <= 3) || mode == kPictureMode; }

// Mode 19's picture memory at A000h: row after row, top to bottom.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;
constexpr int kPictureBytes = kPictureWidth * kPictureHeight;

// Text mode: cells of character and attribute; each cell is 9x16 pixels on the monitor.
constexpr int kTextCols = 80;
constexpr int kTextRows = 25;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// Both modes refresh 70 times a second; a palette change shows at the next refresh.
constexpr int kRefreshHz = 70;

}  // namespace machine
