// Picture screens (.vrn files decoded straight into video memory) and the palette fade.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Pictures ----------------------------------------------------------------------------

constexpr std::size_t kPictureBufferBytes = 65500;
constexpr std::size_t kPictureReadBytes = 65000;  // only this much of a file is read
constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kPaletteBytes = 768;

extern std::uint8_t* PictureBuffer;  // taken from the heap once at start-up, never given back
extern std::uint16_t PictureSize;    // bytes of the last file actually read
extern std::uint8_t Palette[kPaletteBytes];  // 6-bit components, colour k at 3k..3k+2

// Reads up to 65,000 bytes of the file into PictureBuffer (read-only access) and sets PictureSize.
void LoadPicture(std::string_view file_name);

// Copies 768 bytes, each reduced to the DAC's 6 bits.
void ExtractPalette(const std::uint8_t* source, std::uint8_t* destination);

// The palette of the picture in PictureBuffer, reduced into Palette (all black when the file is
// too short to hold a header and a palette).
void ExtractPictureColours();

// All 256 DAC colours from a 768-byte palette.
void SetPalette(const std::uint8_t* palette);

// Decodes the picture in `buffer` (PictureSize bytes) with its top-left corner at (x, y).
void DrawPicture(int x, int y, const std::uint8_t* buffer);

// Decodes from buffer[source] into video memory at dest until dest has moved at least count
// bytes on; both positions are advanced. Reads only below source_end, writes only below
// dest_limit (the end of the screen row, or of video memory for a picture's last row). False
// when the source ran out before the count.
bool DecodeRow(std::size_t count, const std::uint8_t* buffer, std::size_t source_end,
               std::size_t& source, std::size_t& dest, std::size_t dest_limit);

// Picture mode, then the picture name + ".vrn".
void ShowScreen(std::string_view name);
// The same without the mode set: palette and pixels replace the current picture in place.
void ShowSlide(std::string_view name);

// ---- Palette fade --------------------------------------------------------------------------

extern const std::uint8_t BlackPalette[kPaletteBytes];
extern double FadeDelta[kPaletteBytes];
extern std::uint8_t FadeFirst, FadeLast, FadeSteps, FadeCounter;
extern const std::uint8_t* FadeTarget;
extern bool FadeDone;

void ReadPaletteAll(std::uint8_t* buffer);
void WritePaletteRange(std::uint8_t first, std::uint8_t last, const std::uint8_t* buffer);
void FadeSetup(std::uint8_t first, std::uint8_t last, const std::uint8_t* target,
               std::uint8_t steps);
void FadeStep();
// All 256 colours to black in 20 steps, then text mode.
void FadeOut();
