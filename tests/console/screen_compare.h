// Comparing two adapter states as the screen and the driver see them (everything but `version`).
#pragma once

#include <gtest/gtest.h>

#include "pc/adapter/vga.h"

// Checks field by field and returns at the first difference, so a failure names one mismatch and
// says nothing about the fields after it.
inline testing::AssertionResult SameState(const vga::State& a, const vga::State& b) {
  if (a.mode != b.mode) return testing::AssertionFailure() << "mode " << a.mode << " vs " << b.mode;
  if (a.row != b.row || a.col != b.col)
    return testing::AssertionFailure() << "cursor " << a.row << "," << a.col << " vs " << b.row
                                       << "," << b.col;
  // The unary plus promotes a byte-sized value to int, which prints as a number, not a character.
  if (a.attr != b.attr) return testing::AssertionFailure() << "attr " << +a.attr << " vs " << +b.attr;
  if (a.wrap != b.wrap) return testing::AssertionFailure() << "wrap differs";
  // Cells lie row by row: with 80 columns, index 165 is reported as 2,5.
  for (int i = 0; i < vga::kCols * vga::kRows; ++i)
    if (!(a.text[i] == b.text[i]))
      return testing::AssertionFailure() << "cell " << i / vga::kCols << "," << i % vga::kCols;
  if (a.pixels != b.pixels) return testing::AssertionFailure() << "pixels differ";
  // Compared whatever the mode, like the text and pixels above.
  for (int i = 0; i < 256; ++i)
    if (!(a.dac[i] == b.dac[i])) return testing::AssertionFailure() << "DAC entry " << i;
  return testing::AssertionSuccess();
}
