#include "pc/window/keys.h"

#include <string_view>

#include "machine/cp437.h"
#include "machine/keys.h"

namespace vgaterm {
namespace {

using machine::Key;
using machine::kAlt;
using machine::kCtrl;
using machine::kShift;

// Keys without a character, as SDL names them.
bool MapKey(SDL_Keycode sym, Key& key) {
  switch (sym) {
    case SDLK_ESCAPE: key = Key::kEsc; return true;
    case SDLK_RETURN: key = Key::kEnter; return true;
    case SDLK_KP_ENTER: key = Key::kPadEnter; return true;
    case SDLK_TAB: key = Key::kTab; return true;
    case SDLK_BACKSPACE: key = Key::kBackspace; return true;
    case SDLK_UP: key = Key::kUp; return true;
    case SDLK_DOWN: key = Key::kDown; return true;
    case SDLK_LEFT: key = Key::kLeft; return true;
    case SDLK_RIGHT: key = Key::kRight; return true;
    case SDLK_HOME: key = Key::kHome; return true;
    case SDLK_END: key = Key::kEnd; return true;
    case SDLK_PAGEUP: key = Key::kPgUp; return true;
    case SDLK_PAGEDOWN: key = Key::kPgDn; return true;
    case SDLK_INSERT: key = Key::kIns; return true;
    case SDLK_DELETE: key = Key::kDel; return true;
    case SDLK_PAUSE: key = Key::kBreak; return true;
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    key = static_cast<Key>(static_cast<int>(Key::kF1) + (sym - SDLK_F1));
    return true;
  }
  return false;
}

// The keypad with Num Lock off: the cursor block's keys.
bool MapKeypad(SDL_Keycode sym, Key& key) {
  switch (sym) {
    case SDLK_KP_8: key = Key::kUp; return true;
    case SDLK_KP_2: key = Key::kDown; return true;
    case SDLK_KP_4: key = Key::kLeft; return true;
    case SDLK_KP_6: key = Key::kRight; return true;
    case SDLK_KP_7: key = Key::kHome; return true;
    case SDLK_KP_1: key = Key::kEnd; return true;
    case SDLK_KP_9: key = Key::kPgUp; return true;
    case SDLK_KP_3: key = Key::kPgDn; return true;
    case SDLK_KP_0: key = Key::kIns; return true;
    case SDLK_KP_PERIOD: key = Key::kDel; return true;
    case SDLK_KP_5: key = Key::kPad5; return true;
    default: return false;
  }
}

// Keys that type a character alone, held with Ctrl or Alt.
bool MapHeldKey(SDL_Keycode sym, Key& key) {
  switch (sym) {
    case SDLK_SPACE: key = Key::kSpace; return true;
    case SDLK_KP_MULTIPLY: key = Key::kPadStar; return true;
    case SDLK_KP_MINUS: key = Key::kPadMinus; return true;
    case SDLK_KP_PLUS: key = Key::kPadPlus; return true;
    case SDLK_KP_DIVIDE: key = Key::kPadSlash; return true;
    default: return false;
  }
}

}  // namespace

unsigned ModsOf(Uint16 mod) {
  unsigned m = 0;
  if (mod & KMOD_SHIFT) m |= kShift;
  if (mod & KMOD_CTRL) m |= kCtrl;
  if (mod & KMOD_LALT) m |= kAlt;  // AltGr (right Alt) types characters
  return m;
}

std::string KeyBytes(const SDL_Keysym& k) {
  const unsigned mods = ModsOf(k.mod);
  Key key;
  const bool numlock = k.mod & KMOD_NUM;
  const bool held = mods & (kAlt | kCtrl);
  if (MapKey(k.sym, key) || (!numlock && MapKeypad(k.sym, key)) ||
      (held && MapHeldKey(k.sym, key))) {
    return machine::EncodeKey(key, mods);
  }
  if (held && k.sym > 0 && k.sym < 128) {
    return machine::EncodeCharKey(static_cast<char>(k.sym), mods);
  }
  return {};
}

std::string TextBytes(const char* utf8) {
  std::string bytes, error;
  std::string_view text(utf8);
  while (!text.empty()) {
    const cp437::Utf8Char ch = cp437::DecodeUtf8(text);
    const std::size_t len = ch.len ? ch.len : 1;
    std::string one;
    if (machine::TypedBytes(text.substr(0, len), one, error)) bytes += one;
    text.remove_prefix(len);
  }
  return bytes;
}

}  // namespace vgaterm
