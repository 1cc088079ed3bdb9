#include "pc/keys.h"

#include <cctype>

#include "platform/cp437.h"

namespace vgaterm {
namespace {

// A code of the key stream: a character byte, or kExt | scan code for 0 followed by the scan
// code. 0 means the PC sends nothing for that combination.
constexpr std::uint16_t kExt = 0x100;
constexpr std::uint16_t X(int scan) { return static_cast<std::uint16_t>(kExt | scan); }

struct KeyRow {
  const char* name;
  std::uint16_t plain, shift, ctrl, alt;
};

// The IBM PC BIOS keyboard codes (INT 16h, enhanced keyboard), as DOS passes them on: for each
// key its code alone and with Shift, Ctrl and Alt. Indexed by Key.
// clang-format off
constexpr KeyRow kKeys[] = {
  /* Esc       */ {"esc",       27,      27,      27,      X(1)},
  /* Enter     */ {"enter",     13,      13,      10,      X(28)},
  /* Tab       */ {"tab",       9,       X(15),   X(148),  X(165)},
  /* Backspace */ {"backspace", 8,       8,       127,     X(14)},
  /* Up        */ {"up",        X(72),   X(72),   X(141),  X(152)},
  /* Down      */ {"down",      X(80),   X(80),   X(145),  X(160)},
  /* Left      */ {"left",      X(75),   X(75),   X(115),  X(155)},
  /* Right     */ {"right",     X(77),   X(77),   X(116),  X(157)},
  /* Home      */ {"home",      X(71),   X(71),   X(119),  X(151)},
  /* End       */ {"end",       X(79),   X(79),   X(117),  X(159)},
  /* PgUp      */ {"pgup",      X(73),   X(73),   X(132),  X(153)},
  /* PgDn      */ {"pgdn",      X(81),   X(81),   X(118),  X(161)},
  /* Ins       */ {"ins",       X(82),   X(82),   X(146),  X(162)},
  /* Del       */ {"del",       X(83),   X(83),   X(147),  X(163)},
  /* F1        */ {"f1",        X(59),   X(84),   X(94),   X(104)},
  /* F2        */ {"f2",        X(60),   X(85),   X(95),   X(105)},
  /* F3        */ {"f3",        X(61),   X(86),   X(96),   X(106)},
  /* F4        */ {"f4",        X(62),   X(87),   X(97),   X(107)},
  /* F5        */ {"f5",        X(63),   X(88),   X(98),   X(108)},
  /* F6        */ {"f6",        X(64),   X(89),   X(99),   X(109)},
  /* F7        */ {"f7",        X(65),   X(90),   X(100),  X(110)},
  /* F8        */ {"f8",        X(66),   X(91),   X(101),  X(111)},
  /* F9        */ {"f9",        X(67),   X(92),   X(102),  X(112)},
  /* F10       */ {"f10",       X(68),   X(93),   X(103),  X(113)},
  /* F11       */ {"f11",       X(133),  X(135),  X(137),  X(139)},
  /* F12       */ {"f12",       X(134),  X(136),  X(138),  X(140)},
  /* Break     */ {"break",     0,       0,       3,       0},
};

// Scan codes of the letter keys a-z (Alt+letter sends 0 and these).
constexpr std::uint8_t kLetterScan[26] = {
  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a b c d e f g h i j k l m
  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n o p q r s t u v w x y z
};
// clang-format on

std::string CodeBytes(std::uint16_t code) {
  if (code == 0) return {};
  if (code & kExt) return std::string{'\0', static_cast<char>(code & 0xFF)};
  return std::string(1, static_cast<char>(code));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string EncodeKey(Key key, unsigned mods) {
  const KeyRow& row = kKeys[static_cast<int>(key)];
  if (mods & kAlt) return CodeBytes(row.alt);
  if (mods & kCtrl) return CodeBytes(row.ctrl);
  if (mods & kShift) return CodeBytes(row.shift);
  return CodeBytes(row.plain);
}

std::string EncodeModifiedChar(char c, unsigned mods) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool letter = lower >= 'a' && lower <= 'z';
  if (mods & kAlt) {
    if (letter) return CodeBytes(X(kLetterScan[lower - 'a']));
    if (c >= '1' && c <= '9') return CodeBytes(X(120 + (c - '1')));
    if (c == '0') return CodeBytes(X(129));
    if (c == '-') return CodeBytes(X(130));
    if (c == '=') return CodeBytes(X(131));
    return {};
  }
  if (mods & kCtrl) {
    if (letter) return std::string(1, static_cast<char>(lower - 'a' + 1));
    return {};
  }
  return {};
}

bool KeyNameBytes(std::string_view token, std::string& bytes, std::string& error) {
  bytes.clear();
  // A single character as typed, before any name: "a", "#", "-", "é".
  const cp437::Utf8Char one = cp437::DecodeUtf8(token);
  if (one.len != 0 && one.len == token.size()) return TypedBytes(token, bytes, error);

  std::string name = Lower(token);
  unsigned mods = 0;
  for (;;) {
    if (name.rfind("alt-", 0) == 0 && name.size() > 4) {
      mods |= kAlt, name.erase(0, 4);
    } else if (name.rfind("ctrl-", 0) == 0 && name.size() > 5) {
      mods |= kCtrl, name.erase(0, 5);
    } else if (name.rfind("shift-", 0) == 0 && name.size() > 6) {
      mods |= kShift, name.erase(0, 6);
    } else {
      break;
    }
  }
  if (name == "space" && mods == 0) {
    bytes = " ";
    return true;
  }
  for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) {
    if (name == kKeys[i].name) {
      bytes = EncodeKey(static_cast<Key>(i), mods);
      if (!bytes.empty()) return true;
      break;
    }
  }
  if (bytes.empty() && name.size() == 1 && (mods & (kAlt | kCtrl)) && !(mods & kShift)) {
    bytes = EncodeModifiedChar(name[0], mods);
    if (!bytes.empty()) return true;
  }
  error = "unknown key name \"" + std::string(token) + "\"";
  return false;
}

bool TypedBytes(std::string_view utf8, std::string& bytes, std::string& error) {
  bytes.clear();
  while (!utf8.empty()) {
    const cp437::Utf8Char ch = cp437::DecodeUtf8(utf8);
    if (ch.len == 0) {
      error = "malformed UTF-8";
      return false;
    }
    const int b = cp437::FromUnicode(ch.cp);
    if (b < 0) {
      error = "character \"" + std::string(utf8.substr(0, ch.len)) + "\" is not in CP437";
      return false;
    }
    bytes += static_cast<char>(b);
    utf8.remove_prefix(ch.len);
  }
  return true;
}

}  // namespace vgaterm
