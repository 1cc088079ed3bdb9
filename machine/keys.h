// The PC keyboard as the BIOS reports it (INT 16h, enhanced keyboard) and DOS passes it on: a key
// with a character gives that byte; a key without one gives 0 and then its BIOS scan code.
//
// This is the one key table. vgaterm's window and its script's key names, the terminal key
// decoder (machine/termkeys.h) and docs/keys.md (written by the `keytable` program) all come
// from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace machine {

// A code of the key stream: a character byte, or kExtended | scan code for 0 and then the scan
// code. kNone: the BIOS reports nothing for that combination.
using KeyCode = std::uint16_t;
constexpr KeyCode kNone = 0;
constexpr KeyCode kExtended = 0x100;
// What Ctrl+Break and Ctrl+C give: the Ctrl-Break key. The console tells the program of it at
// once, not as a byte in turn with the other keys (docs/keys.md), so on the key stream a 3 is
// only ever Ctrl+2's scan code, after its 0.
constexpr KeyCode kBreakCode = 3;

// The keys that have a name rather than the character they type, in the table's order.
enum class Key : std::uint8_t {
  kEsc, kEnter, kTab, kBackspace, kSpace,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kPadStar, kPadMinus, kPadPlus, kPadSlash, kPadEnter, kPad5,
  kBreak,  // Pause/Break: only Ctrl+Break gives anything
};

enum Mod : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };

// One physical key: what it gives alone and with Shift, Ctrl or Alt held. Where several are
// held the BIOS checks Alt first, then Ctrl, then Shift.
struct KeyRow {
  const char* name;   // the script's name: "f1", "pgdn", or the unshifted character ("a", "[")
  const char* label;  // as docs/keys.md shows it: "F1", "PgDn", "A", "[ {"
  std::uint8_t scan;  // the key's scan code
  KeyCode plain, shift, ctrl, alt;
};

// Every key: first the named ones in the order of Key, then the character keys of the main
// block in the order of their scan codes.
std::span<const KeyRow> KeyTable();

// The row of a named key, and the row of the character key that types `c` unshifted or shifted
// (letters in either case); nullptr when no key types it.
const KeyRow& RowOf(Key key);
const KeyRow* RowTyping(char c);

// The code a key gives with the modifiers `mods` held.
KeyCode CodeOf(const KeyRow& row, unsigned mods);

// What a named key without a character gives after its 0 when pressed alone: the code a DOS
// program reads second (72 for Up). 0 for a key that gives a character.
std::uint8_t ExtendedCode(Key key);

// The bytes a code puts on the key stream: one character, or 0 and the scan code; empty for
// kNone.
std::string CodeBytes(KeyCode code);

// The bytes of a named key with modifiers; empty when the BIOS reports nothing for it.
std::string EncodeKey(Key key, unsigned mods);

// A character key held with Alt or Ctrl, named by the character it types (unshifted or
// shifted): Alt+X gives 0 and X's scan code, Ctrl+A gives 1, Ctrl+[ gives 27. Empty when the
// BIOS reports nothing for it, or when neither Alt nor Ctrl is held (the typed character goes
// as text instead).
std::string EncodeCharKey(char c, unsigned mods);

// One token of vgaterm's script `key` command: a single character as typed (UTF-8, sent as its
// CP437 byte) or a name such as "esc", "pgdn", "f11", "alt-x", "ctrl-f3", "ctrl-[",
// "ctrl-break", modifiers as prefixes. False with `error` set for a name that is not a key.
bool KeyNameBytes(std::string_view token, std::string& bytes, std::string& error);

// Characters typed as text: UTF-8 to CP437 bytes. False with `error` set for a character
// CP437 does not have, or for malformed UTF-8.
bool TypedBytes(std::string_view utf8, std::string& bytes, std::string& error);

}  // namespace machine
