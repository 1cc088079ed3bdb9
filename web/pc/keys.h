// The browser's key events as the DOS key stream of docs/keys.md, through the one key table
// (machine/keys.h): physical keys by KeyboardEvent.code, typed characters by KeyboardEvent.key.
#pragma once

#include <string>
#include <string_view>

namespace web {

// The bytes of a key press: `code` and `key` as the event has them, `mods` machine::Mod bits
// (Alt only for the left Alt: AltGr types characters), `numlock` the keypad's state. Empty
// when the key gives nothing (a modifier alone, a dead key, a character CP437 lacks).
std::string KeyBytes(std::string_view code, std::string_view key, unsigned mods, bool numlock);

}  // namespace web
