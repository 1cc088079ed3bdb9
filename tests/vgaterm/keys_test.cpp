// Each key name of the script against the bytes the DOS key stream carries for it.
#include <gtest/gtest.h>

#include <string>

#include "pc/keys.h"

namespace {

using vgaterm::KeyNameBytes;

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
      {"shift-tab", Ext(15)},
  };
  for (const KeyCase& c : cases) {
    std::string bytes, error;
    EXPECT_TRUE(KeyNameBytes(c.name, bytes, error)) << c.name << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(KeyNames, RejectWhatIsNoKey) {
  for (const char* name : {"escape", "f13", "f0", "alt-", "ctrl-", "ctrl-1", "alt-#", "break",
                           "shift-a", "alt-space", "up2", "\xE2\x82\xAC", "\xFF"}) {
    std::string bytes, error;
    EXPECT_FALSE(KeyNameBytes(name, bytes, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

TEST(TypedText, BecomesCp437Bytes) {
  std::string bytes, error;
  ASSERT_TRUE(vgaterm::TypedBytes("dir C:\\ \xC3\xBC\xE2\x95\x94", bytes, error)) << error;
  EXPECT_EQ(bytes, "dir C:\\ \x81\xC9");
  EXPECT_FALSE(vgaterm::TypedBytes("price \xE2\x82\xAC", bytes, error));
  EXPECT_NE(error.find("CP437"), std::string::npos) << error;
}

TEST(WindowKeys, ModifiedCharactersAndKeysWithoutAnyCode) {
  using vgaterm::EncodeKey;
  using vgaterm::EncodeModifiedChar;
  using vgaterm::Key;
  EXPECT_EQ(EncodeModifiedChar('Q', vgaterm::kAlt), Ext(16));
  EXPECT_EQ(EncodeModifiedChar('c', vgaterm::kCtrl), Ch(3));
  EXPECT_EQ(EncodeModifiedChar('c', vgaterm::kAlt | vgaterm::kCtrl), Ext(46));  // Alt wins
  EXPECT_EQ(EncodeModifiedChar('a', 0), "");  // typed as text instead
  EXPECT_EQ(EncodeKey(Key::kBreak, 0), "");   // Pause alone sends nothing
  EXPECT_EQ(EncodeKey(Key::kBreak, vgaterm::kCtrl), Ch(3));
  EXPECT_EQ(EncodeKey(Key::kF3, vgaterm::kShift | vgaterm::kCtrl), Ext(96));  // Ctrl wins
}

}  // namespace
