// SDL's key presses and typed text as the DOS key stream of docs/keys.md.
#pragma once

#include <SDL.h>

#include <string>

namespace vgaterm {

// SDL's modifier state as machine::Mod bits. Right Alt is AltGr, which types characters.
unsigned ModsOf(Uint16 mod);

// The bytes of a key press: keys without a character, the keypad's cursor keys with Num Lock
// off, and keys held with Ctrl or Alt. Empty when the key types text instead (or nothing).
std::string KeyBytes(const SDL_Keysym& k);

// The CP437 bytes of typed text; characters CP437 lacks are left out.
std::string TextBytes(const char* utf8);

}  // namespace vgaterm
