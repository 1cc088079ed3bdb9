// The screen stream: DAC port emulation, pixel spans and mode sets as bytes for vgaterm.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "machine/dac.h"
#include "platform/screen.h"

namespace {

using namespace platform_internal;

// vgaterm's key as the program has it, and the start of every header.
#define KEY "0123456789abcdef"
#define APC "\x1b_" KEY

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<Screen>();
    ScreenResetDac(*s, 3);
    s->held_known = true;
    s->key = KEY;
  }
  std::unique_ptr<Screen> s;
  std::string out;
};

TEST_F(ScreenTest, PaletteWritesBecomeOneCommandPerIndexWrite) {
  ScreenOutPort(*s, kDacWriteIndex, 10, out);
  for (int v : {1, 2, 3, 0x44, 0x45, 0xFF}) ScreenOutPort(*s, kDacData, static_cast<uint8_t>(v), out);
  EXPECT_EQ(out, "") << "collected until the next index write or sync";
  ScreenOutPort(*s, kDacWriteIndex, 200, out);
  EXPECT_EQ(out, APC "P10;2:" + Bytes({1, 2, 3, 4, 5, 63}));
  out.clear();
  ScreenOutPort(*s, kDacData, 7, out);
  ScreenOutPort(*s, kDacData, 8, out);
  ScreenSync(*s, out);
  EXPECT_EQ(out, "") << "a colour is sent only once its blue is written";
  ScreenOutPort(*s, kDacData, 9, out);
  ScreenSync(*s, out);
  EXPECT_EQ(out, APC "P200;1:" + Bytes({7, 8, 9}));
  // An index write drops a half-written colour, as the VGA does.
  out.clear();
  ScreenOutPort(*s, kDacWriteIndex, 5, out);
  ScreenOutPort(*s, kDacData, 30, out);
  ScreenOutPort(*s, kDacWriteIndex, 5, out);
  ScreenSync(*s, out);
  EXPECT_EQ(out, "");
}

TEST_F(ScreenTest, PaletteRunWrapsPastEntry255AsTwoCommands) {
  ScreenOutPort(*s, kDacWriteIndex, 255, out);
  for (int v = 1; v <= 6; ++v) ScreenOutPort(*s, kDacData, static_cast<uint8_t>(v), out);
  ScreenSync(*s, out);
  EXPECT_EQ(out, APC "P255;1:" + Bytes({1, 2, 3}) + APC "P0;1:" + Bytes({4, 5, 6}));
}

TEST_F(ScreenTest, ReadsComeFromTheShadowDac) {
  ScreenOutPort(*s, kDacWriteIndex, 1, out);
  for (int v : {10, 20, 30, 40, 50, 60}) ScreenOutPort(*s, kDacData, static_cast<uint8_t>(v), out);
  ScreenOutPort(*s, kDacReadIndex, 0, out);
  std::string got;
  for (int i = 0; i < 9; ++i) got += static_cast<char>(ScreenInPort(*s, kDacData));
  // Entry 0 keeps the text mode default (black).
  EXPECT_EQ(got, Bytes({0, 0, 0, 10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(ScreenInPort(*s, kDacReadIndex), 3);
  // Entry 7 of the text default is light grey.
  ScreenOutPort(*s, kDacReadIndex, 7, out);
  EXPECT_EQ(ScreenInPort(*s, kDacData), 42);
}

TEST_F(ScreenTest, PixelSpans) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> writes;  // offset, value
    std::string expect;
  } cases[] = {
      {"nothing drawn", {}, ""},
      {"one pixel", {{321, 9}}, APC "W321;1:\x09" APC "V:"},
      {"a small gap is merged", {{0, 1}, {10, 2}}, APC "W0;11:" + Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}) + APC "V:"},
      {"a wide gap splits", {{0, 1}, {1000, 2}}, APC "W0;1:\x01" APC "W1000;1:\x02" APC "V:"},
      {"the last byte", {{63999, 5}}, APC "W63999;1:\x05" APC "V:"},
  };
  for (const Case& c : cases) {
    SetUp();
    for (auto [o, v] : c.writes) s->memory[o] = static_cast<uint8_t>(v);
    out.clear();
    ScreenSync(*s, out);
    EXPECT_EQ(out, c.expect) << c.what;
    out.clear();
    ScreenSync(*s, out);
    EXPECT_EQ(out, "") << c.what << ": sent once";
  }
}

TEST_F(ScreenTest, UnknownCopySendsTheWholePictureOnceDrawn) {
  s->held_known = false;
  ScreenSync(*s, out);
  EXPECT_EQ(out, "") << "a program that never draws sends nothing";
  s->memory[100] = 3;
  ScreenSync(*s, out);
  const std::string header = APC "W0;64000:";
  const std::string done = APC "V:";
  ASSERT_EQ(out.size(), header.size() + 64000 + done.size());
  EXPECT_EQ(out.substr(0, header.size()), header);
  EXPECT_EQ(out[header.size() + 100], 3);
  EXPECT_EQ(out.substr(out.size() - done.size()), done);
}

TEST_F(ScreenTest, ModeSetsClearAndLoadTheDefaults) {
  ScreenOutPort(*s, kDacWriteIndex, 0, out);
  ScreenOutPort(*s, kDacData, 1, out);
  s->memory[5] = 1;
  ScreenSetMode(*s, 19, out);
  EXPECT_EQ(out, APC "M19:");
  EXPECT_EQ(s->memory[5], 0);
  EXPECT_EQ(std::memcmp(s->dac.colours.data(), machine::kDefaultDacPicture.data(), 768), 0);
  out.clear();
  ScreenOutPort(*s, kDacData, 1, out);
  ScreenOutPort(*s, kDacData, 1, out);
  ScreenSync(*s, out);
  EXPECT_EQ(out, "") << "the mode set dropped the half-written colour";
  ScreenSetMode(*s, 3, out);
  EXPECT_EQ(out, APC "M3:");
  EXPECT_EQ(std::memcmp(s->dac.colours.data(), machine::kDefaultDacText.data(), 768), 0);
}

// Every text mode the VGA BIOS sets goes out as the keyed mode set (ESC[=7h would be line wrap
// to DOS's ANSI driver), with the mode's default colours in the shadow DAC; other modes are
// ignored.
TEST_F(ScreenTest, EveryBiosModeAndNoOther) {
  struct ModeCase {
    int mode;
    const char* sent;
    const machine::DacTable* dac;
  };
  const ModeCase cases[] = {
      {0, APC "M0:", &machine::kDefaultDacText},   {1, APC "M1:", &machine::kDefaultDacText},
      {2, APC "M2:", &machine::kDefaultDacText},   {3, APC "M3:", &machine::kDefaultDacText},
      {7, APC "M7:", &machine::kDefaultDacMono},   {19, APC "M19:", &machine::kDefaultDacPicture},
      {4, "", nullptr},  {13, "", nullptr}, {255, "", nullptr},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    ScreenSetMode(*s, 19, out);
    s->memory[9] = 1;
    ScreenOutPort(*s, kDacWriteIndex, 0, out);
    for (int v : {1, 2, 3}) ScreenOutPort(*s, kDacData, static_cast<uint8_t>(v), out);
    out.clear();
    ScreenSetMode(*s, static_cast<std::uint8_t>(c.mode), out);
    EXPECT_EQ(out, c.sent);
    if (c.dac) {
      EXPECT_EQ(s->memory[9], 0);
      EXPECT_EQ(std::memcmp(s->dac.colours.data(), c.dac->data(), 768), 0);
    } else {
      EXPECT_EQ(s->memory[9], 1) << "nothing changes";
    }
  }
}

TEST_F(ScreenTest, DrawingBeforeAPaletteWriteGoesFirst) {
  s->memory[0] = 4;
  ScreenOutPort(*s, kDacWriteIndex, 0, out);
  for (int v : {1, 2, 3}) ScreenOutPort(*s, kDacData, static_cast<uint8_t>(v), out);
  ScreenSync(*s, out);
  EXPECT_EQ(out, APC "W0;1:\x04" APC "V:" APC "P0;1:" + Bytes({1, 2, 3}));
}

}  // namespace
