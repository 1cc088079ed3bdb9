// A terminal's key sequences (xterm, the Linux console, VT220) as the DOS key stream: used by
// the platform outside vgaterm and by vgaterm's own terminal output.
#include "platform/termkeys.h"

#include <algorithm>
#include <cstdint>

#include "platform/cp437.h"

namespace platform_internal {

namespace {

// BIOS scan codes of the keys without a character: plain, with Shift, Ctrl, Alt.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};
// clang-format off
enum KeyId { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
             kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kNoKey };
constexpr ScanCodes kScan[] = {
  /* up    */ {72, 72, 141, 152}, /* down */ {80, 80, 145, 160},
  /* left  */ {75, 75, 115, 155}, /* right */ {77, 77, 116, 157},
  /* home  */ {71, 71, 119, 151}, /* end  */ {79, 79, 117, 159},
  /* pgup  */ {73, 73, 132, 153}, /* pgdn */ {81, 81, 118, 161},
  /* ins   */ {82, 82, 146, 162}, /* del  */ {83, 83, 147, 163},
  /* F1    */ {59, 84, 94, 104},  /* F2   */ {60, 85, 95, 105},
  /* F3    */ {61, 86, 96, 106},  /* F4   */ {62, 87, 97, 107},
  /* F5    */ {63, 88, 98, 108},  /* F6   */ {64, 89, 99, 109},
  /* F7    */ {65, 90, 100, 110}, /* F8   */ {66, 91, 101, 111},
  /* F9    */ {67, 92, 102, 112}, /* F10  */ {68, 93, 103, 113},
  /* F11   */ {133, 135, 137, 139}, /* F12 */ {134, 136, 138, 140},
};
// Alt+letter gives the letter key's scan code.
constexpr std::uint8_t kLetterScan[26] = {
  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,   // a-m
  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};  // n-z
// clang-format on

// xterm's modifier parameter is 1 + (1 shift, 2 alt, 4 ctrl); Alt wins over Ctrl over Shift.
std::uint8_t ScanFor(KeyId key, int modifier) {
  const ScanCodes& s = kScan[key];
  int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 2) return s.alt;
  if (bits & 4) return s.ctrl;
  if (bits & 1) return s.shift;
  return s.plain;
}

// The key of a CSI or SS3 sequence: its final byte and first parameter.
KeyId KeyOfSequence(char final, int first) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    case '~':
      switch (first) {
        case 1: case 7: return kHome;
        case 2: return kIns;
        case 3: return kDel;
        case 4: case 8: return kEnd;
        case 5: return kPgUp;
        case 6: return kPgDn;
        case 11: return kF1;
        case 12: return kF2;
        case 13: return kF3;
        case 14: return kF4;
        case 15: return kF5;
        case 17: return kF6;
        case 18: return kF7;
        case 19: return kF8;
        case 20: return kF9;
        case 21: return kF10;
        case 23: return kF11;
        case 24: return kF12;
        default: return kNoKey;
      }
    default: return kNoKey;
  }
}

void PutScan(std::string& keys, std::uint8_t scan) {
  keys += '\0';
  keys += static_cast<char>(scan);
}

// The DOS bytes of Alt with a character key, empty when the PC sends nothing for it.
bool AltChar(char c, std::string& keys) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (c >= 'a' && c <= 'z') {
    PutScan(keys, kLetterScan[c - 'a']);
  } else if (c >= '1' && c <= '9') {
    PutScan(keys, static_cast<std::uint8_t>(120 + (c - '1')));
  } else if (c == '0') {
    PutScan(keys, 129);
  } else if (c == '-') {
    PutScan(keys, 130);
  } else if (c == '=') {
    PutScan(keys, 131);
  } else if (c == '\r') {
    PutScan(keys, 28);  // Alt+Enter
  } else if (c == 0x7F || c == '\b') {
    PutScan(keys, 14);  // Alt+Backspace
  } else {
    return false;
  }
  return true;
}

// Past this an escape sequence is noise, not a key.
constexpr std::size_t kMaxSequence = 16;

}  // namespace

std::size_t DecodeTerminalKey(std::string_view in, bool more, std::string& keys) {
  if (in.empty()) return 0;
  auto b = static_cast<std::uint8_t>(in[0]);
  if (b == 27) {
    if (in.size() == 1) {
      if (more) return 0;
      keys += '\x1b';
      return 1;
    }
    char c = in[1];
    if (c == '[' || c == 'O') {
      // ESC [ params final, ESC O final; the Linux console's F1-F5 are ESC [ [ A-E.
      std::size_t i = 2;
      if (c == '[' && i < in.size() && in[i] == '[') {
        if (i + 1 >= in.size()) {
          if (more) return 0;
          keys += '\x1b';
          return 1;
        }
        char k = in[i + 1];
        if (k >= 'A' && k <= 'E') PutScan(keys, kScan[kF1 + (k - 'A')].plain);
        return i + 2;
      }
      int params[4] = {0, 0, 0, 0};
      int count = 0;
      for (; i < in.size() && i < kMaxSequence; ++i) {
        char p = in[i];
        if (p >= '0' && p <= '9') {
          if (count == 0) count = 1;
          if (count <= 4) params[count - 1] = std::min(params[count - 1] * 10 + (p - '0'), 9999);
        } else if (p == ';') {
          count = count == 0 ? 2 : count + 1;
        } else {
          break;
        }
      }
      if (i >= in.size()) {
        if (more) return 0;
        // Never finished: ESC alone, the rest read as typed.
        keys += '\x1b';
        return 1;
      }
      if (i >= kMaxSequence) return i;  // noise: dropped
      auto final = static_cast<std::uint8_t>(in[i]);
      if (final < 0x40 || final > 0x7E) return i;  // malformed: dropped up to the odd byte
      if (final == 'Z') {  // Shift+Tab
        PutScan(keys, 15);
        return i + 1;
      }
      KeyId key = KeyOfSequence(static_cast<char>(final), params[0]);
      // The modifier is the second parameter (ESC [ 1 ; 5 A), or in SS3 the only one (ESC O 5 P).
      int modifier = (c == 'O') ? params[0] : params[1];
      if (final == '~' && count < 2) modifier = 0;
      if (key != kNoKey) PutScan(keys, ScanFor(key, modifier));
      return i + 1;
    }
    if (c == 27) {
      keys += '\x1b';
      return 1;
    }
    // Alt as an ESC prefix.
    if (AltChar(c, keys)) return 2;
    keys += '\x1b';
    return 1;
  }
  if (b == 0x7F) {
    keys += '\b';
    return 1;
  }
  if (b == 0) {
    PutScan(keys, 3);  // Ctrl+@: the PC sends 0 and 3, never a lone 0
    return 1;
  }
  if (b < 0x80) {
    keys += static_cast<char>(b);
    return 1;
  }
  // UTF-8: the CP437 byte of the character, nothing when CP437 lacks it.
  std::size_t len = (b >= 0xF0) ? 4 : (b >= 0xE0) ? 3 : (b >= 0xC0) ? 2 : 0;
  if (len == 0) return 1;  // a stray continuation byte
  char32_t cp = b & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) {
    if (k >= in.size()) return more ? 0 : k;
    auto cb = static_cast<std::uint8_t>(in[k]);
    if ((cb & 0xC0) != 0x80) return k;  // broken: drop what came so far
    cp = (cp << 6) | (cb & 0x3F);
  }
  int dos = cp437::FromUnicode(cp);
  if (dos >= 0) keys += static_cast<char>(dos);
  return len;
}

}  // namespace platform_internal
