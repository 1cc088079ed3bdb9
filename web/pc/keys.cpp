#include "web/pc/keys.h"

#include "machine/cp437.h"
#include "machine/keys.h"

namespace web {
namespace {

using machine::Key;
using machine::kAlt;
using machine::kCtrl;

struct Named {
  std::string_view code;
  Key key;
};

// Keys without a character.
constexpr Named kNamed[] = {
    {"Escape", Key::kEsc},     {"Enter", Key::kEnter},       {"NumpadEnter", Key::kPadEnter},
    {"Tab", Key::kTab},        {"Backspace", Key::kBackspace}, {"ArrowUp", Key::kUp},
    {"ArrowDown", Key::kDown}, {"ArrowLeft", Key::kLeft},    {"ArrowRight", Key::kRight},
    {"Home", Key::kHome},      {"End", Key::kEnd},           {"PageUp", Key::kPgUp},
    {"PageDown", Key::kPgDn},  {"Insert", Key::kIns},        {"Delete", Key::kDel},
    {"Pause", Key::kBreak},    {"F1", Key::kF1},             {"F2", Key::kF2},
    {"F3", Key::kF3},          {"F4", Key::kF4},             {"F5", Key::kF5},
    {"F6", Key::kF6},          {"F7", Key::kF7},             {"F8", Key::kF8},
    {"F9", Key::kF9},          {"F10", Key::kF10},           {"F11", Key::kF11},
    {"F12", Key::kF12},
};

// The keypad with Num Lock off: the cursor block's keys.
constexpr Named kKeypad[] = {
    {"Numpad8", Key::kUp},   {"Numpad2", Key::kDown}, {"Numpad4", Key::kLeft},
    {"Numpad6", Key::kRight}, {"Numpad7", Key::kHome}, {"Numpad1", Key::kEnd},
    {"Numpad9", Key::kPgUp}, {"Numpad3", Key::kPgDn}, {"Numpad0", Key::kIns},
    {"NumpadDecimal", Key::kDel}, {"Numpad5", Key::kPad5},
};

// Keys that type a character alone, held with Ctrl or Alt.
constexpr Named kHeld[] = {
    {"Space", Key::kSpace},          {"NumpadMultiply", Key::kPadStar},
    {"NumpadSubtract", Key::kPadMinus}, {"NumpadAdd", Key::kPadPlus},
    {"NumpadDivide", Key::kPadSlash},
};

template <std::size_t N>
bool Find(const Named (&table)[N], std::string_view code, Key& key) {
  for (const Named& n : table) {
    if (n.code == code) {
      key = n.key;
      return true;
    }
  }
  return false;
}

// The character a key of the main block types unshifted on the US layout the PC's scan codes
// are named after; 0 for none.
char Unshifted(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(code[3] - 'A' + 'a');
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    return code[5];
  }
  constexpr struct {
    std::string_view code;
    char c;
  } kPunctuation[] = {
      {"Minus", '-'},     {"Equal", '='},    {"BracketLeft", '['}, {"BracketRight", ']'},
      {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''},     {"Backquote", '`'},
      {"Comma", ','},     {"Period", '.'},   {"Slash", '/'},
  };
  for (const auto& p : kPunctuation) {
    if (p.code == code) return p.c;
  }
  return 0;
}

}  // namespace

std::string KeyBytes(std::string_view code, std::string_view key, unsigned mods, bool numlock) {
  const bool held = mods & (kAlt | kCtrl);
  Key named;
  if (Find(kNamed, code, named) || (!numlock && Find(kKeypad, code, named)) ||
      (held && Find(kHeld, code, named))) {
    return machine::EncodeKey(named, mods);
  }
  if (held) {
    const char c = Unshifted(code);
    return c != 0 ? machine::EncodeCharKey(c, mods) : std::string();
  }
  // A typed character: KeyboardEvent.key is the character itself (one code point); other
  // values name a key ("Shift", "Dead", "Unidentified").
  const cp437::Utf8Char ch = cp437::DecodeUtf8(key);
  if (key.empty() || ch.len != key.size()) return {};
  std::string bytes, error;
  return machine::TypedBytes(key, bytes, error) ? bytes : std::string();
}

}  // namespace web
