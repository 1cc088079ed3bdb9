// The BIOS key table: each key name of vgaterm's script against the bytes the DOS key stream
// carries for it, and what must hold across the whole table.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "machine/keys.h"

namespace {

using machine::KeyNameBytes;

std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }
std::string Ch(int c) { return std::string(1, static_cast<char>(c)); }

struct KeyCase {
  const char* name;
  std::string bytes;
};

TEST(KeyNames, GiveTheDosKeyStream) {
  const KeyCase cases[] = {
      // Keys with a character.
      {"esc", Ch(27)}, {"enter", Ch(13)}, {"space", " "}, {"tab", Ch(9)},
      {"backspace", Ch(8)}, {"ESC", Ch(27)},
      // Characters as typed, CP437 where outside ASCII.
      {"a", "a"}, {"Z", "Z"}, {"1", "1"}, {"#", "#"}, {"-", "-"},
      {"\xC3\xA9", Ch(0x82)}, {"\xE2\x96\x88", Ch(0xDB)}, {"\xC2\xBD", Ch(0xAB)},
      // The cursor block.
      {"up", Ext(72)}, {"down", Ext(80)}, {"left", Ext(75)}, {"right", Ext(77)},
      {"home", Ext(71)}, {"end", Ext(79)}, {"pgup", Ext(73)}, {"pgdn", Ext(81)},
      {"ins", Ext(82)}, {"del", Ext(83)},
      // Function keys, alone and with Shift, Ctrl, Alt.
      {"f1", Ext(59)}, {"f5", Ext(63)}, {"f10", Ext(68)}, {"f11", Ext(133)}, {"f12", Ext(134)},
      {"shift-f1", Ext(84)}, {"shift-f10", Ext(93)}, {"shift-f11", Ext(135)},
      {"shift-f12", Ext(136)},
      {"ctrl-f1", Ext(94)}, {"ctrl-f10", Ext(103)}, {"ctrl-f11", Ext(137)},
      {"ctrl-f12", Ext(138)},
      {"alt-f1", Ext(104)}, {"alt-f10", Ext(113)}, {"alt-f11", Ext(139)}, {"alt-f12", Ext(140)},
      // Alt+letter: the letter key's scan code, whatever the case.
      {"alt-q", Ext(16)}, {"alt-w", Ext(17)}, {"alt-e", Ext(18)}, {"alt-r", Ext(19)},
      {"alt-t", Ext(20)}, {"alt-y", Ext(21)}, {"alt-u", Ext(22)}, {"alt-i", Ext(23)},
      {"alt-o", Ext(24)}, {"alt-p", Ext(25)}, {"alt-a", Ext(30)}, {"alt-s", Ext(31)},
      {"alt-d", Ext(32)}, {"alt-f", Ext(33)}, {"alt-g", Ext(34)}, {"alt-h", Ext(35)},
      {"alt-j", Ext(36)}, {"alt-k", Ext(37)}, {"alt-l", Ext(38)}, {"alt-z", Ext(44)},
      {"alt-x", Ext(45)}, {"alt-c", Ext(46)}, {"alt-v", Ext(47)}, {"alt-b", Ext(48)},
      {"alt-n", Ext(49)}, {"alt-m", Ext(50)}, {"alt-X", Ext(45)}, {"Alt-Q", Ext(16)},
      // Alt+digit: 120 for 1 up to 129 for 0.
      {"alt-1", Ext(120)}, {"alt-5", Ext(124)}, {"alt-9", Ext(128)}, {"alt-0", Ext(129)},
      // Ctrl+letter: 1-26; Ctrl+C and Ctrl-Break are the interrupt character.
      {"ctrl-a", Ch(1)}, {"ctrl-m", Ch(13)}, {"ctrl-z", Ch(26)}, {"ctrl-C", Ch(3)},
      {"ctrl-break", Ch(3)},
      // Modified cursor keys, as the BIOS gives them.
      {"ctrl-left", Ext(115)}, {"ctrl-right", Ext(116)}, {"ctrl-home", Ext(119)},
      {"ctrl-end", Ext(117)}, {"ctrl-pgup", Ext(132)}, {"ctrl-pgdn", Ext(118)},
      {"ctrl-up", Ext(141)}, {"alt-up", Ext(152)}, {"ctrl-del", Ext(147)}, {"alt-ins", Ext(162)},
      {"shift-tab", Ext(15)}, {"ctrl-tab", Ext(148)}, {"alt-tab", Ext(165)},
      {"alt-esc", Ext(1)}, {"alt-enter", Ext(28)}, {"ctrl-enter", Ch(10)},
      {"alt-backspace", Ext(14)}, {"ctrl-backspace", Ch(127)},
      {"alt-space", " "}, {"ctrl-space", " "},
      // Ctrl with the keys that have a control code: 2 is the NUL key, 0 and then 3.
      {"ctrl-2", Ext(3)}, {"ctrl-@", Ext(3)}, {"ctrl-6", Ch(30)}, {"ctrl-[", Ch(27)},
      {"ctrl-]", Ch(29)}, {"ctrl-\\", Ch(28)}, {"ctrl--", Ch(31)}, {"ctrl-_", Ch(31)},
      // Alt with punctuation: the enhanced keyboard gives the key's scan code.
      {"alt--", Ext(130)}, {"alt-=", Ext(131)}, {"alt-[", Ext(26)}, {"alt-]", Ext(27)},
      {"alt-;", Ext(39)}, {"alt-'", Ext(40)}, {"alt-`", Ext(41)}, {"alt-\\", Ext(43)},
      {"alt-,", Ext(51)}, {"alt-.", Ext(52)}, {"alt-/", Ext(53)}, {"alt-?", Ext(53)},
      {"alt-#", Ext(122)},  // Shift+3 with Alt: Alt wins
      // The keypad's own keys.
      {"pad-star", "*"}, {"ctrl-pad-star", Ext(150)}, {"alt-pad-star", Ext(55)},
      {"ctrl-pad-minus", Ext(142)}, {"alt-pad-minus", Ext(74)}, {"ctrl-pad-plus", Ext(144)},
      {"alt-pad-plus", Ext(78)}, {"ctrl-pad-slash", Ext(149)}, {"alt-pad-slash", Ext(164)},
      {"pad-enter", Ch(13)}, {"alt-pad-enter", Ext(166)}, {"pad-5", Ext(76)},
      {"shift-pad-5", "5"}, {"ctrl-pad-5", Ext(143)},
  };
  for (const KeyCase& c : cases) {
    std::string bytes, error;
    EXPECT_TRUE(KeyNameBytes(c.name, bytes, error)) << c.name << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(KeyNames, RejectWhatIsNoKey) {
  for (const char* name : {"escape", "f13", "f0", "alt-", "ctrl-", "ctrl-1", "ctrl-;", "break",
                           "alt-pad-5", "shift-a", "up2", "\xE2\x82\xAC", "\xFF"}) {
    std::string bytes, error;
    EXPECT_FALSE(KeyNameBytes(name, bytes, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

TEST(TypedText, BecomesCp437Bytes) {
  std::string bytes, error;
  ASSERT_TRUE(machine::TypedBytes("dir C:\\ \xC3\xBC\xE2\x95\x94", bytes, error)) << error;
  EXPECT_EQ(bytes, "dir C:\\ \x81\xC9");
  EXPECT_FALSE(machine::TypedBytes("price \xE2\x82\xAC", bytes, error));
  EXPECT_NE(error.find("CP437"), std::string::npos) << error;
}

TEST(WindowKeys, ModifiedCharactersAndKeysWithoutAnyCode) {
  using machine::EncodeCharKey;
  using machine::EncodeKey;
  using machine::Key;
  EXPECT_EQ(EncodeCharKey('Q', machine::kAlt), Ext(16));
  EXPECT_EQ(EncodeCharKey('c', machine::kCtrl), Ch(3));
  EXPECT_EQ(EncodeCharKey('c', machine::kAlt | machine::kCtrl), Ext(46));  // Alt wins
  EXPECT_EQ(EncodeCharKey('a', 0), "");  // typed as text instead
  EXPECT_EQ(EncodeCharKey('1', machine::kCtrl), "");  // the BIOS gives nothing
  EXPECT_EQ(EncodeKey(Key::kBreak, 0), "");   // Pause alone sends nothing
  EXPECT_EQ(EncodeKey(Key::kBreak, machine::kCtrl), Ch(3));
  EXPECT_EQ(EncodeKey(Key::kF3, machine::kShift | machine::kCtrl), Ext(96));  // Ctrl wins
}

// A scan code after 0 names one key combination: two keys never share one (a key's own
// columns may, as Shift with the cursor keys gives the plain code).
TEST(KeyTable, EveryExtendedCodeBelongsToOneKey) {
  std::map<int, std::string> owner;
  for (const machine::KeyRow& row : machine::KeyTable()) {
    for (machine::KeyCode code : {row.plain, row.shift, row.ctrl, row.alt}) {
      if (!(code & machine::kExtended)) continue;
      const auto [it, fresh] = owner.emplace(code & 0xFF, row.name);
      EXPECT_TRUE(fresh || it->second == row.name)
          << "0," << (code & 0xFF) << " is given by both " << it->second << " and " << row.name;
    }
  }
}

// The codes that are scan codes are the key's own: the cursor block and F1-F10 alone, and
// Alt with a letter or punctuation key (the digit row and the enhanced keys have codes of
// their own).
TEST(KeyTable, ScanCodesAreTheKeysOwn) {
  for (const machine::KeyRow& row : machine::KeyTable()) {
    const std::string name = row.name;
    const bool digit_row = name.size() == 1 && ((name[0] >= '0' && name[0] <= '9') ||
                                                name[0] == '-' || name[0] == '=');
    if (row.plain & machine::kExtended && name != "f11" && name != "f12") {
      EXPECT_EQ(row.plain & 0xFF, row.scan) << name;
    }
    if (name.size() == 1 && !digit_row) {
      EXPECT_EQ(row.alt, machine::kExtended | row.scan) << name;
    }
    if (digit_row) {
      EXPECT_EQ(row.alt & 0xFF, row.scan + 118) << name;
    }
  }
}

}  // namespace
