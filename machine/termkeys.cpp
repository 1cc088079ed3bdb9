#include "machine/termkeys.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "machine/cp437.h"
#include "machine/keys.h"

namespace machine {

namespace {

// Past this an escape sequence is noise, not a key.
constexpr std::size_t kMaxSequence = 16;

// The key of a CSI or SS3 sequence: its final byte and first parameter.
std::optional<Key> KeyOfSequence(char final, int first) {
  switch (final) {
    case 'A': return Key::kUp;
    case 'B': return Key::kDown;
    case 'C': return Key::kRight;
    case 'D': return Key::kLeft;
    case 'H': return Key::kHome;
    case 'F': return Key::kEnd;
    case 'P': return Key::kF1;
    case 'Q': return Key::kF2;
    case 'R': return Key::kF3;
    case 'S': return Key::kF4;
    case 'Z': return Key::kTab;  // back tab: Shift+Tab
    case '~': break;
    default: return std::nullopt;
  }
  switch (first) {
    case 1: case 7: return Key::kHome;
    case 2: return Key::kIns;
    case 3: return Key::kDel;
    case 4: case 8: return Key::kEnd;
    case 5: return Key::kPgUp;
    case 6: return Key::kPgDn;
    case 11: return Key::kF1;
    case 12: return Key::kF2;
    case 13: return Key::kF3;
    case 14: return Key::kF4;
    case 15: return Key::kF5;
    case 17: return Key::kF6;
    case 18: return Key::kF7;
    case 19: return Key::kF8;
    case 20: return Key::kF9;
    case 21: return Key::kF10;
    case 23: return Key::kF11;
    case 24: return Key::kF12;
    default: return std::nullopt;
  }
}

// xterm's modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl).
unsigned ModsOfParameter(int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  unsigned mods = 0;
  if (bits & 1) mods |= kShift;
  if (bits & 2) mods |= kAlt;
  if (bits & 4) mods |= kCtrl;
  return mods;
}

// The result of a sequence that stops before its end: wait for more, or ESC alone and the rest
// read as typed.
std::size_t Unfinished(bool more, std::string& keys) {
  if (more) return 0;
  keys += '\x1b';
  return 1;
}

// ESC [ [ A-E: the Linux console's F1-F5.
std::size_t DecodeLinuxFunctionKey(std::string_view in, bool more, std::string& keys) {
  if (in.size() < 4) return Unfinished(more, keys);
  const char k = in[3];
  if (k >= 'A' && k <= 'E') {
    keys += EncodeKey(static_cast<Key>(static_cast<int>(Key::kF1) + (k - 'A')), 0);
  }
  return 4;
}

// ESC [ params final, ESC O final (SS3, whose one parameter is the modifier: ESC O 5 P).
std::size_t DecodeCsiOrSs3(std::string_view in, bool more, std::string& keys) {
  const bool ss3 = in[1] == 'O';
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  std::size_t i = 2;
  for (; i < in.size() && i < kMaxSequence; ++i) {
    const char p = in[i];
    if (p >= '0' && p <= '9') {
      if (count == 0) count = 1;
      if (count <= 4) params[count - 1] = std::min(params[count - 1] * 10 + (p - '0'), 9999);
    } else if (p == ';') {
      count = count == 0 ? 2 : count + 1;
    } else {
      break;
    }
  }
  if (i >= in.size()) return Unfinished(more, keys);
  if (i >= kMaxSequence) return i;  // noise: dropped
  const auto final = static_cast<std::uint8_t>(in[i]);
  if (final < 0x40 || final > 0x7E) return i;  // malformed: dropped up to the odd byte
  int modifier = ss3 ? params[0] : params[1];
  if (final == '~' && count < 2) modifier = 0;
  unsigned mods = ModsOfParameter(modifier);
  if (final == 'Z') mods = kShift;
  if (const std::optional<Key> key = KeyOfSequence(static_cast<char>(final), params[0])) {
    keys += EncodeKey(*key, mods);
  }
  return i + 1;
}

// Alt with a character key, sent as ESC and the character. False when the PC gives nothing
// for it (the two are then ESC and a key of their own).
bool AltWithCharacter(char c, std::string& keys) {
  if (c == '\x7F') c = '\b';  // the terminal's Backspace
  const KeyRow* row = nullptr;
  if (c == '\r') row = &RowOf(Key::kEnter);
  else if (c == '\b') row = &RowOf(Key::kBackspace);
  else if (c == '\t') row = &RowOf(Key::kTab);
  else if (c == ' ') row = &RowOf(Key::kSpace);
  else row = RowTyping(c);
  if (row == nullptr || row->alt == kNone) return false;
  keys += CodeBytes(row->alt);
  return true;
}

std::size_t DecodeEscape(std::string_view in, bool more, std::string& keys) {
  if (in.size() == 1) return Unfinished(more, keys);
  const char c = in[1];
  if (c == '[' && in.size() > 2 && in[2] == '[') return DecodeLinuxFunctionKey(in, more, keys);
  if (c == '[' || c == 'O') return DecodeCsiOrSs3(in, more, keys);
  if (c != '\x1b' && AltWithCharacter(c, keys)) return 2;
  keys += '\x1b';
  return 1;
}

// A UTF-8 character: its CP437 byte, nothing when CP437 lacks it.
std::size_t DecodeCharacter(std::string_view in, bool more, std::string& keys) {
  if (more && cp437::Utf8Unfinished(in)) return 0;
  const cp437::Utf8Char ch = cp437::DecodeUtf8(in);
  if (ch.len == 0) {
    // Broken: the lead byte and the continuation bytes after it are dropped.
    std::size_t n = 1;
    while (n < in.size() && n < 4 && (static_cast<std::uint8_t>(in[n]) & 0xC0) == 0x80) ++n;
    return n;
  }
  const int dos = cp437::FromUnicode(ch.cp);
  if (dos >= 0) keys += static_cast<char>(dos);
  return ch.len;
}

}  // namespace

std::size_t DecodeTerminalKey(std::string_view in, bool more, std::string& keys) {
  if (in.empty()) return 0;
  const auto b = static_cast<std::uint8_t>(in[0]);
  if (b == 27) return DecodeEscape(in, more, keys);
  if (b == 0x7F) {
    keys += EncodeKey(Key::kBackspace, 0);
    return 1;
  }
  if (b == 0) {
    keys += EncodeCharKey('2', kCtrl);  // Ctrl+@ (Ctrl+2): the PC sends 0 and 3, never a lone 0
    return 1;
  }
  if (b < 0x80) {
    keys += static_cast<char>(b);
    return 1;
  }
  return DecodeCharacter(in, more, keys);
}

}  // namespace machine
