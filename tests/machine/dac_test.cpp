// The DAC's ports as the real platform and the fake PC both drive them.
#include <gtest/gtest.h>

#include "machine/dac.h"

namespace {

using machine::DacPorts;
using machine::kDacData;
using machine::kDacReadIndex;
using machine::kDacWriteIndex;

TEST(DacPorts, WritesLatchUntilBlueThenAdvance) {
  DacPorts dac;
  dac.Load(19);
  EXPECT_EQ(dac.Out(kDacWriteIndex, 255), -1);
  EXPECT_EQ(dac.Out(kDacData, 0xFF), -1) << "red is latched";
  EXPECT_EQ(dac.Out(kDacData, 1), -1);
  EXPECT_EQ(dac.colours[255 * 3], 0) << "nothing stored before blue";
  EXPECT_EQ(dac.Out(kDacData, 2), 255);
  EXPECT_EQ(dac.colours[255 * 3], 63) << "6 bits kept";
  EXPECT_EQ(dac.colours[255 * 3 + 2], 2);
  EXPECT_EQ(dac.In(kDacWriteIndex), 0) << "the index wraps past 255";
  EXPECT_EQ(dac.Out(kDacData, 9), -1);
  EXPECT_EQ(dac.Out(kDacWriteIndex, 4), -1) << "an index write drops a half-written colour";
  dac.Out(kDacData, 1);
  dac.Out(kDacData, 2);
  EXPECT_EQ(dac.Out(kDacData, 3), 4);
}

TEST(DacPorts, ReadsStepFromTheReadIndexAndTellTheState) {
  DacPorts dac;
  dac.Load(3);
  EXPECT_EQ(dac.In(kDacReadIndex), 0) << "write mode after a mode set";
  dac.Out(kDacReadIndex, 62);
  EXPECT_EQ(dac.In(kDacReadIndex), 3) << "read mode after 3C7h";
  // Text colour 14 (yellow) is entry 62 of the EGA layout: 63, 63, 21.
  EXPECT_EQ(dac.In(kDacData), 63);
  EXPECT_EQ(dac.In(kDacData), 63);
  EXPECT_EQ(dac.In(kDacData), 21);
  EXPECT_EQ(dac.In(kDacData), 63) << "entry 63 next: white";
  dac.Out(kDacWriteIndex, 0);
  EXPECT_EQ(dac.In(kDacReadIndex), 0);
  EXPECT_EQ(dac.In(0x3C6), 0xFF) << "a port the DAC does not have";
}

// Each mode's colours as its mode set loads them: the EGA's 64 for the colour text modes, the
// monochrome levels for mode 7, with the palette registers that pick from them.
TEST(DefaultDac, EachModesOwn) {
  for (int mode : {0, 1, 2, 3}) {
    EXPECT_EQ(&machine::DefaultDac(mode), &machine::kDefaultDacText) << mode;
    EXPECT_EQ(&machine::TextPaletteRegs(mode), &machine::kTextPaletteRegs) << mode;
  }
  EXPECT_EQ(&machine::DefaultDac(7), &machine::kDefaultDacMono);
  EXPECT_EQ(&machine::TextPaletteRegs(7), &machine::kMonoPaletteRegs);
  EXPECT_EQ(&machine::DefaultDac(19), &machine::kDefaultDacPicture);
  // Mode 7's text colours through its registers: black, grey for 1-7, black for 8, white 9-15.
  for (int k = 0; k < 16; ++k) {
    const int e = machine::kMonoPaletteRegs[k];
    const int want = k == 0 || k == 8 ? 0 : k < 8 ? 42 : 63;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(machine::kDefaultDacMono[e * 3 + c], want) << k;
  }
  for (int e = 64; e < 256; ++e) EXPECT_EQ(machine::kDefaultDacMono[e * 3], 0) << e;
  // The colour modes' text colours are the EGA's, brown included.
  const int e6 = machine::kTextPaletteRegs[6];
  EXPECT_EQ(machine::kDefaultDacText[e6 * 3 + 0], 42);
  EXPECT_EQ(machine::kDefaultDacText[e6 * 3 + 1], 21);
  EXPECT_EQ(machine::kDefaultDacText[e6 * 3 + 2], 0);
}

TEST(Modes, TheBiosTextModesAndTheirColumns) {
  for (int mode = -1; mode < 256; ++mode) {
    const bool text = (mode >= 0 && mode <= 3) || mode == 7;
    EXPECT_EQ(machine::IsTextMode(mode), text) << mode;
    EXPECT_EQ(machine::ModeExists(mode), text || mode == 19) << mode;
  }
  EXPECT_EQ(machine::TextCols(0), 40);
  EXPECT_EQ(machine::TextCols(1), 40);
  EXPECT_EQ(machine::TextCols(2), 80);
  EXPECT_EQ(machine::TextCols(3), 80);
  EXPECT_EQ(machine::TextCols(7), 80);
}

}  // namespace
