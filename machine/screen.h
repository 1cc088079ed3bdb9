// The VGA's screens as the programs and the console both see them: the 320x200 picture of
// mode 19 (13h), one byte per pixel, and the text modes of 9x16 cells: 40x25 (modes 0 and 1,
// 360x400), 80x25 in colour (modes 2 and 3, 720x400) and 80x25 monochrome (mode 7, 720x400);
// all refreshed at 70 Hz.
#pragma once

namespace machine {

// BIOS video modes.
constexpr int kTextMode = 3;      // 80x25 colour text, the console's mode at its start
constexpr int kMonoMode = 7;      // 80x25 monochrome text (the MDA's attributes)
constexpr int kPictureMode = 19;  // 13h: 320x200 in 256 colours

// The text modes the VGA BIOS sets: 0 and 1 (40x25), 2 and 3 (80x25), 7 (80x25 monochrome).
// On the VGA, 0 is 1 and 2 is 3: the colour burst they turn off is the CGA's composite output,
// which the VGA does not have; the BIOS programs both pairs alike.
constexpr bool IsTextMode(int mode) { return (mode >= 0 && mode <= 3) || mode == kMonoMode; }

// Whether the BIOS mode set knows `mode`: the text modes and the picture mode. Any other
// number is ignored, as the BIOS ignores modes the adapter lacks.
constexpr bool ModeExists(int mode) { return IsTextMode(mode) || mode == kPictureMode; }

// Mode 19's picture memory at A000h: row after row, top to bottom.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;
constexpr int kPictureBytes = kPictureWidth * kPictureHeight;

// Text mode: cells of character and attribute, row after row of TextCols(mode) cells; each cell
// is 9x16 pixels. kTextCols is the widest, 80 (what the text memory holds a row of at most).
constexpr int kTextCols = 80;
constexpr int kTextRows = 25;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// The columns of a text mode: 40 in modes 0 and 1, else 80 (the picture mode's text memory,
// which is not shown, keeps 80).
constexpr int TextCols(int mode) { return mode == 0 || mode == 1 ? 40 : kTextCols; }

// Both modes refresh 70 times a second; a palette change shows at the next refresh.
constexpr int kRefreshHz = 70;

}  // namespace machine
