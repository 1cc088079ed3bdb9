// The palette fade: every component of a range of DAC colours moves in equal real steps from its
// value at set-up to a target palette; each step reads the whole DAC back so colours outside the
// range keep what they have.
#include <cmath>

#include "menu/screen/screen.h"
#include "platform/platform.h"

const std::uint8_t BlackPalette[kPaletteBytes] = {};
double FadeDelta[kPaletteBytes];
std::uint8_t FadeFirst, FadeLast, FadeSteps, FadeCounter;
const std::uint8_t* FadeTarget;
bool FadeDone;

void ReadPaletteAll(std::uint8_t* buffer) {
  OutPort(kDacReadIndex, 0);
  for (std::size_t i = 0; i < kPaletteBytes; i++) buffer[i] = InPort(kDacData);
}

void WritePaletteRange(std::uint8_t first, std::uint8_t last, const std::uint8_t* buffer) {
  OutPort(kDacWriteIndex, first);
  for (int i = 3 * first; i < 3 * (last + 1); i++) OutPort(kDacData, buffer[i]);
}

void FadeSetup(std::uint8_t first, std::uint8_t last, const std::uint8_t* target,
               std::uint8_t steps) {
  std::uint8_t cur[kPaletteBytes];
  ReadPaletteAll(cur);
  const int start = 3 * first;
  const int n = 3 * (last - first + 1);
  for (int i = start; i < start + n; i++) {
    FadeDelta[i] = (static_cast<double>(cur[i]) - target[i]) / steps;
  }
  FadeCounter = 0;
  FadeSteps = steps;
  FadeFirst = first;
  FadeLast = last;
  FadeTarget = target;
  FadeDone = false;
}

void FadeStep() {
  FadeCounter++;
  const double remaining = static_cast<double>(FadeSteps - FadeCounter);
  std::uint8_t buf[kPaletteBytes];
  ReadPaletteAll(buf);
  const int start = 3 * FadeFirst;
  const int n = 3 * (FadeLast - FadeFirst + 1);
  for (int i = start; i < start + n; i++) {
    // std::round takes halves away from zero.
    buf[i] = static_cast<std::uint8_t>(std::round(FadeDelta[i] * remaining + FadeTarget[i]));
  }
  WritePaletteRange(FadeFirst, FadeLast, buf);
  FadeDone = FadeCounter == FadeSteps;
}

void FadeOut() {
  FadeSetup(0, 255, BlackPalette, 20);
  do {
    FadeStep();
  } while (!FadeDone);
  SetVideoMode(3);
}
