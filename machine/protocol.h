// The console byte protocol (docs/protocol.md), for both of its ends: the limits of its ANSI.SYS
// sequences, which vgaterm's console driver reads and the platform's filter for an ordinary
// terminal passes as the driver would take them; and its private graphics commands, which the
// platform library writes and the console driver reads.
//
//   ESC _ <key> <letter> <decimal>;<decimal> : <payload>      (P, W)
//   ESC _ <key> <letter> <decimal> :                          (M)
//   ESC _ <key> <letter> <decimal> : <payload>                (N, E)
//   ESC _ <key> <letter> :                                    (V, S)
//
// The key is the session's secret: vgaterm makes it, hands it to the programs it runs in the
// environment, and obeys only headers that carry it. Bytes from files (art, say) cannot know
// it, so they cannot forge a command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/screen.h"

namespace machine::protocol {

// ESC [ sequences: at most kMaxCsiParams parameters (later ones are ignored), each capped at
// kMaxCsiParam; a sequence longer than kMaxCsiLength bytes, ESC and '[' included, is dropped
// whole when its final byte arrives.
constexpr int kMaxCsiParams = 16;
constexpr int kMaxCsiParam = 9999;
constexpr int kMaxCsiLength = 64;

// The command letters.
constexpr char kPalette = 'P';        // DAC entries i..i+n-1: 3*n bytes of red, green, blue
constexpr char kPixels = 'W';         // picture memory bytes o..o+n-1: n bytes
constexpr char kPictureDone = 'V';    // the picture is complete: shown at the next refresh
constexpr char kProgramStart = 'S';   // a program starts on the console
constexpr char kModeSet = 'M';        // the BIOS mode set: mode n
constexpr char kFailedFile = 'N';     // the DOS name of the file a runtime error's operation used
constexpr char kErrorLine = 'E';      // a line for vgaterm's standard error

constexpr bool IsCommand(std::uint8_t letter) {
  return letter == kPalette || letter == kPixels || letter == kPictureDone ||
         letter == kProgramStart || letter == kModeSet || letter == kFailedFile ||
         letter == kErrorLine;
}

// The key: 16 lowercase hex digits (64 random bits), in the programs' environment as
// VGATERM_KEY. Hex digits are never a command letter, so a header written without the key is
// refused at its letter.
constexpr std::size_t kKeyLength = 16;
constexpr char kKeyVariable[] = "VGATERM_KEY";
bool IsKey(std::string_view key);
// 8 random bytes as a key.
std::string KeyFromBytes(const std::uint8_t (&bytes)[kKeyLength / 2]);

// A header is at most this long, ESC, '_' and the key included; numbers are capped at
// kMaxNumber.
constexpr int kMaxHeader = 32 + static_cast<int>(kKeyLength);
constexpr long kMaxNumber = 1000000000;

// The ranges a command's numbers must lie in for it to take effect.
constexpr bool PaletteInRange(long first, long count) {
  return first >= 0 && first <= 255 && count >= 1 && count <= 256;
}
constexpr bool PixelsInRange(long offset, long count) {
  return offset >= 0 && offset < kPictureBytes && count >= 1 && count <= kPictureBytes;
}
// A failed file's name: at most a DOS string's 255 bytes. It comes from the pack, so vgaterm
// shows it with its controls visible.
constexpr long kMaxFileName = 255;
constexpr bool FileNameInRange(long count) { return count >= 1 && count <= kMaxFileName; }
// A line for vgaterm's standard error: a DOS name and what went wrong with it fit.
constexpr long kMaxErrorLine = 512;
constexpr bool ErrorLineInRange(long count) { return count >= 1 && count <= kMaxErrorLine; }

// Appends the header of a P or W command (its payload follows), or a whole V or S command,
// with `key` after ESC _.
void AppendHeader(std::string& out, std::string_view key, char letter, int a, int b);
void AppendCommand(std::string& out, std::string_view key, char letter);

// The BIOS mode set as the console takes it: ESC _ key M mode :. (DOS's ANSI driver has its
// own, ESC [ = N h, for modes 0-3 and 19; its N = 7 is line wrap, so it cannot set mode 7.)
void AppendModeSet(std::string& out, std::string_view key, int mode);

// ESC _ key N n : and the name, for the runtime error that follows: its first kMaxFileName
// bytes. Nothing for an empty name.
void AppendFailedFile(std::string& out, std::string_view key, std::string_view name);

// ESC _ key E n : and the line (its first kMaxErrorLine bytes), for vgaterm's standard error.
// Nothing for an empty line.
void AppendErrorLine(std::string& out, std::string_view key, std::string_view line);

}  // namespace machine::protocol
