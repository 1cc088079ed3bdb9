#include "machine/keys.h"

#include "machine/cp437.h"
#include "machine/text.h"

namespace machine {
namespace {

constexpr KeyCode X(int scan) { return static_cast<KeyCode>(kExtended | scan); }
constexpr KeyCode C(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }

// The IBM PC BIOS keyboard codes (INT 16h function 10h, enhanced keyboard), as DOS passes them
// on: for each key its code alone and with Shift, Ctrl and Alt. The keypad is as with Num Lock
// off: its digit keys give the cursor block's codes, so only its other keys have rows here.
// clang-format off
constexpr KeyRow kKeys[] = {
  // name        label        scan  plain    shift    ctrl     alt
  {"esc",       "Esc",       0x01, 27,      27,      27,      X(1)},
  {"enter",     "Enter",     0x1C, 13,      13,      10,      X(28)},
  {"tab",       "Tab",       0x0F, 9,       X(15),   X(148),  X(165)},
  {"backspace", "Backspace", 0x0E, 8,       8,       127,     X(14)},
  {"space",     "Space",     0x39, 32,      32,      32,      32},
  {"up",        "Up",        0x48, X(72),   X(72),   X(141),  X(152)},
  {"down",      "Down",      0x50, X(80),   X(80),   X(145),  X(160)},
  {"left",      "Left",      0x4B, X(75),   X(75),   X(115),  X(155)},
  {"right",     "Right",     0x4D, X(77),   X(77),   X(116),  X(157)},
  {"home",      "Home",      0x47, X(71),   X(71),   X(119),  X(151)},
  {"end",       "End",       0x4F, X(79),   X(79),   X(117),  X(159)},
  {"pgup",      "PgUp",      0x49, X(73),   X(73),   X(132),  X(153)},
  {"pgdn",      "PgDn",      0x51, X(81),   X(81),   X(118),  X(161)},
  {"ins",       "Ins",       0x52, X(82),   X(82),   X(146),  X(162)},
  {"del",       "Del",       0x53, X(83),   X(83),   X(147),  X(163)},
  {"f1",        "F1",        0x3B, X(59),   X(84),   X(94),   X(104)},
  {"f2",        "F2",        0x3C, X(60),   X(85),   X(95),   X(105)},
  {"f3",        "F3",        0x3D, X(61),   X(86),   X(96),   X(106)},
  {"f4",        "F4",        0x3E, X(62),   X(87),   X(97),   X(107)},
  {"f5",        "F5",        0x3F, X(63),   X(88),   X(98),   X(108)},
  {"f6",        "F6",        0x40, X(64),   X(89),   X(99),   X(109)},
  {"f7",        "F7",        0x41, X(65),   X(90),   X(100),  X(110)},
  {"f8",        "F8",        0x42, X(66),   X(91),   X(101),  X(111)},
  {"f9",        "F9",        0x43, X(67),   X(92),   X(102),  X(112)},
  {"f10",       "F10",       0x44, X(68),   X(93),   X(103),  X(113)},
  {"f11",       "F11",       0x57, X(133),  X(135),  X(137),  X(139)},
  {"f12",       "F12",       0x58, X(134),  X(136),  X(138),  X(140)},
  {"pad-star",  "Keypad *",  0x37, C('*'),  C('*'),  X(150),  X(55)},
  {"pad-minus", "Keypad -",  0x4A, C('-'),  C('-'),  X(142),  X(74)},
  {"pad-plus",  "Keypad +",  0x4E, C('+'),  C('+'),  X(144),  X(78)},
  {"pad-slash", "Keypad /",  0x35, C('/'),  C('/'),  X(149),  X(164)},
  {"pad-enter", "Keypad Enter", 0x1C, 13,   13,      10,      X(166)},
  {"pad-5",     "Keypad 5",  0x4C, X(76),   C('5'),  X(143),  kNone},
  {"break",     "Break",     0x46, kNone,   kNone,   kBreakCode, kNone},
  // The character keys: unshifted, shifted, Ctrl (the control codes the BIOS gives), Alt.
  {"1",  "1 !",  0x02, C('1'),  C('!'),  kNone,  X(120)},
  {"2",  "2 @",  0x03, C('2'),  C('@'),  X(3),   X(121)},
  {"3",  "3 #",  0x04, C('3'),  C('#'),  kNone,  X(122)},
  {"4",  "4 $",  0x05, C('4'),  C('$'),  kNone,  X(123)},
  {"5",  "5 %",  0x06, C('5'),  C('%'),  kNone,  X(124)},
  {"6",  "6 ^",  0x07, C('6'),  C('^'),  30,     X(125)},
  {"7",  "7 &",  0x08, C('7'),  C('&'),  kNone,  X(126)},
  {"8",  "8 *",  0x09, C('8'),  C('*'),  kNone,  X(127)},
  {"9",  "9 (",  0x0A, C('9'),  C('('),  kNone,  X(128)},
  {"0",  "0 )",  0x0B, C('0'),  C(')'),  kNone,  X(129)},
  {"-",  "- _",  0x0C, C('-'),  C('_'),  31,     X(130)},
  {"=",  "= +",  0x0D, C('='),  C('+'),  kNone,  X(131)},
  {"q",  "Q",    0x10, C('q'),  C('Q'),  17,     X(16)},
  {"w",  "W",    0x11, C('w'),  C('W'),  23,     X(17)},
  {"e",  "E",    0x12, C('e'),  C('E'),  5,      X(18)},
  {"r",  "R",    0x13, C('r'),  C('R'),  18,     X(19)},
  {"t",  "T",    0x14, C('t'),  C('T'),  20,     X(20)},
  {"y",  "Y",    0x15, C('y'),  C('Y'),  25,     X(21)},
  {"u",  "U",    0x16, C('u'),  C('U'),  21,     X(22)},
  {"i",  "I",    0x17, C('i'),  C('I'),  9,      X(23)},
  {"o",  "O",    0x18, C('o'),  C('O'),  15,     X(24)},
  {"p",  "P",    0x19, C('p'),  C('P'),  16,     X(25)},
  {"[",  "[ {",  0x1A, C('['),  C('{'),  27,     X(26)},
  {"]",  "] }",  0x1B, C(']'),  C('}'),  29,     X(27)},
  {"a",  "A",    0x1E, C('a'),  C('A'),  1,      X(30)},
  {"s",  "S",    0x1F, C('s'),  C('S'),  19,     X(31)},
  {"d",  "D",    0x20, C('d'),  C('D'),  4,      X(32)},
  {"f",  "F",    0x21, C('f'),  C('F'),  6,      X(33)},
  {"g",  "G",    0x22, C('g'),  C('G'),  7,      X(34)},
  {"h",  "H",    0x23, C('h'),  C('H'),  8,      X(35)},
  {"j",  "J",    0x24, C('j'),  C('J'),  10,     X(36)},
  {"k",  "K",    0x25, C('k'),  C('K'),  11,     X(37)},
  {"l",  "L",    0x26, C('l'),  C('L'),  12,     X(38)},
  {";",  "; :",  0x27, C(';'),  C(':'),  kNone,  X(39)},
  {"'",  "' \"", 0x28, C('\''), C('"'),  kNone,  X(40)},
  {"`",  "` ~",  0x29, C('`'),  C('~'),  kNone,  X(41)},
  {"\\", "\\ |", 0x2B, C('\\'), C('|'),  28,     X(43)},
  {"z",  "Z",    0x2C, C('z'),  C('Z'),  26,     X(44)},
  {"x",  "X",    0x2D, C('x'),  C('X'),  24,     X(45)},
  {"c",  "C",    0x2E, C('c'),  C('C'),  kBreakCode, X(46)},
  {"v",  "V",    0x2F, C('v'),  C('V'),  22,     X(47)},
  {"b",  "B",    0x30, C('b'),  C('B'),  2,      X(48)},
  {"n",  "N",    0x31, C('n'),  C('N'),  14,     X(49)},
  {"m",  "M",    0x32, C('m'),  C('M'),  13,     X(50)},
  {",",  ", <",  0x33, C(','),  C('<'),  kNone,  X(51)},
  {".",  ". >",  0x34, C('.'),  C('>'),  kNone,  X(52)},
  {"/",  "/ ?",  0x35, C('/'),  C('?'),  kNone,  X(53)},
};
// clang-format on

// The named keys come first, in the order of Key.
constexpr std::size_t kNamedKeys = static_cast<std::size_t>(Key::kBreak) + 1;

constexpr bool NamedKeysInOrder() {
  const char* names[] = {"esc", "enter", "tab", "backspace", "space", "up", "down", "left",
                         "right", "home", "end", "pgup", "pgdn", "ins", "del", "f1", "f2", "f3",
                         "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "pad-star",
                         "pad-minus", "pad-plus", "pad-slash", "pad-enter", "pad-5", "break"};
  static_assert(std::size(names) == kNamedKeys);
  for (std::size_t i = 0; i < kNamedKeys; ++i) {
    if (std::string_view(names[i]) != kKeys[i].name) return false;
  }
  return true;
}
static_assert(NamedKeysInOrder(), "the named rows of kKeys must follow enum Key");

bool StripPrefix(std::string& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  name.erase(0, prefix.size());
  return true;
}

}  // namespace

std::span<const KeyRow> KeyTable() { return kKeys; }

const KeyRow& RowOf(Key key) { return kKeys[static_cast<std::size_t>(key)]; }

const KeyRow* RowTyping(char c) {
  const KeyCode code = C(c);
  for (std::size_t i = kNamedKeys; i < std::size(kKeys); ++i) {
    if (kKeys[i].plain == code || kKeys[i].shift == code) return &kKeys[i];
  }
  return nullptr;
}

KeyCode CodeOf(const KeyRow& row, unsigned mods) {
  if (mods & kAlt) return row.alt;
  if (mods & kCtrl) return row.ctrl;
  if (mods & kShift) return row.shift;
  return row.plain;
}

std::string CodeBytes(KeyCode code) {
  if (code == kNone) return {};
  if (code & kExtended) return std::string{'\0', static_cast<char>(code & 0xFF)};
  return std::string(1, static_cast<char>(code));
}

std::uint8_t ExtendedCode(Key key) {
  const KeyCode code = RowOf(key).plain;
  return code & kExtended ? static_cast<std::uint8_t>(code & 0xFF) : 0;
}

std::string EncodeKey(Key key, unsigned mods) { return CodeBytes(CodeOf(RowOf(key), mods)); }

std::string EncodeCharKey(char c, unsigned mods) {
  if (!(mods & (kAlt | kCtrl))) return {};
  const KeyRow* row = RowTyping(c);
  return row ? CodeBytes(CodeOf(*row, mods)) : std::string();
}

bool KeyNameBytes(std::string_view token, std::string& bytes, std::string& error) {
  bytes.clear();
  // A single character as typed, before any name: "a", "#", "-", "é".
  const cp437::Utf8Char one = cp437::DecodeUtf8(token);
  if (one.len != 0 && one.len == token.size()) return TypedBytes(token, bytes, error);

  std::string name = LowerAscii(token);
  unsigned mods = 0;
  for (;;) {
    if (StripPrefix(name, "alt-")) {
      mods |= kAlt;
    } else if (StripPrefix(name, "ctrl-")) {
      mods |= kCtrl;
    } else if (StripPrefix(name, "shift-")) {
      mods |= kShift;
    } else {
      break;
    }
  }
  if (name.size() == 1) {
    bytes = EncodeCharKey(name[0], mods);
  } else {
    for (std::size_t i = 0; i < kNamedKeys; ++i) {
      if (name == kKeys[i].name) {
        bytes = EncodeKey(static_cast<Key>(i), mods);
        break;
      }
    }
  }
  if (!bytes.empty()) return true;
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

}  // namespace machine
