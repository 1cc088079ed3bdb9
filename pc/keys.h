// The DOS key stream: what a key press puts on the program's input. A key with a character sends
// that byte; a key without one sends 0 and its BIOS scan code. Both the window and the script's
// `key` command go through here, so the two cannot disagree. Table in docs/keys.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vgaterm {

// Keys that are not typed characters.
enum class Key : std::uint8_t {
  kEsc, kEnter, kTab, kBackspace,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kBreak,  // Pause/Break: only Ctrl+Break sends anything
};

enum Mod : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };

// The bytes for `key` with the modifiers held, or empty when the PC sends nothing for that
// combination. Alt wins over Ctrl, Ctrl over Shift, as the BIOS checks them.
std::string EncodeKey(Key key, unsigned mods);

// Alt or Ctrl with a character key (ASCII letter, digit, '-' or '='): Alt+letter sends 0 and the
// letter key's scan code, Alt+digit 0 and 120-129, Ctrl+letter 1-26. Empty when the PC sends
// nothing, or when neither Alt nor Ctrl is held (the typed character is sent as text instead).
std::string EncodeModifiedChar(char c, unsigned mods);

// One token of the script's `key` command: a single character as typed (UTF-8, sent as its
// CP437 byte) or a name such as "esc", "pgdn", "f11", "alt-x", "ctrl-f3", "ctrl-break".
// Returns false with `error` set for a name that is not a key.
bool KeyNameBytes(std::string_view token, std::string& bytes, std::string& error);

// Characters typed as text (the script's `type`, the window's text input): UTF-8 to CP437
// bytes. Returns false with `error` set for a character CP437 does not have.
bool TypedBytes(std::string_view utf8, std::string& bytes, std::string& error);

}  // namespace vgaterm
