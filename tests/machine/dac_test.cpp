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

}  // namespace
