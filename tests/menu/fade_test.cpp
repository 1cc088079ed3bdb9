// The palette fade: the value of every component at every step, the range, the target.
#include <gtest/gtest.h>

#include "tests/menu/helpers.h"

namespace {

// Sets the write index once and then sends 768 bytes, because the VGA DAC steps to the next
// component, and after blue to the next colour, by itself. Components are 6-bit, 0 to 63.
void LoadDac(const std::uint8_t* palette) {
  OutPort(kDacWriteIndex, 0);
  for (int i = 0; i < 768; i++) OutPort(kDacData, palette[i]);
}

struct Component {
  std::uint8_t start;
  std::vector<int> steps;  // the value after each of the 20 steps
};

TEST(Fade, FadeOutValuesStepByStepThenTextMode) {
  // After step n a component is start * (20 - n) / 20, rounded with halves up. From 63, step 4
  // gives 50.4, so 50, and step 10 gives 31.5, so 32. From 1, step 10 gives 0.5 and still shows 1,
  // while step 11 gives 0.45, so 0.
  const Component cases[] = {
      {60, {57, 54, 51, 48, 45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6, 3, 0}},
      {63, {60, 57, 54, 50, 47, 44, 41, 38, 35, 32, 28, 25, 22, 19, 16, 13, 9, 6, 3, 0}},
      {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {10, {10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0}},
      {0, std::vector<int>(20, 0)},
  };
  menutest::FreshProgram();
  // Each case's start value in every component it can reach: colour k gets case k % 5 in red,
  // (k + 1) % 5 in green, (k + 2) % 5 in blue.
  std::uint8_t start[768];
  for (int i = 0; i < 768; i++) start[i] = cases[(i / 3 + i % 3) % 5].start;
  LoadDac(start);
  fake::Pc().log.clear();

  FadeOut();

  auto writes = fake::Events(fake::EventKind::kPalette);
  // Has to be an ASSERT: the loop below indexes writes[0] to writes[19].
  ASSERT_EQ(writes.size(), 20u);
  for (int step = 0; step < 20; step++) {
    SCOPED_TRACE("step " + std::to_string(step + 1));
    ASSERT_EQ(writes[step].value, 0);
    ASSERT_EQ(writes[step].bytes.size(), 768u);
    for (int i = 0; i < 768; i++) {
      const Component& c = cases[(i / 3 + i % 3) % 5];
      ASSERT_EQ(writes[step].bytes[i], c.steps[step])
          << "component " << i << " from " << int(c.start);
    }
  }
  auto modes = fake::Events(fake::EventKind::kMode);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].value, 3);
  EXPECT_EQ(fake::Pc().log.back().kind, fake::EventKind::kMode) << "text mode comes last";
}

TEST(Fade, RangeFadeTouchesOnlyItsColoursAndEndsOnTheTarget) {
  // The ranges cover one colour at either end of the palette, the whole palette, and 255 steps,
  // the most this field can hold.
  struct Case {
    std::uint8_t first, last, steps;
  } cases[] = {{10, 20, 4}, {0, 0, 1}, {255, 255, 3}, {0, 255, 7}, {100, 200, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last) + " in " +
                 std::to_string(c.steps));
    menutest::FreshProgram();
    std::uint8_t start[768], target[768];
    for (int i = 0; i < 768; i++) {
      start[i] = static_cast<std::uint8_t>((i * 7) % 64);
      // Target minus start is 6i + 5 modulo 64, which is odd, so no component starts on its target
      // and each one in the range has to move.
      target[i] = static_cast<std::uint8_t>((i * 13 + 5) % 64);
    }
    LoadDac(start);
    fake::Pc().log.clear();
    FadeSetup(c.first, c.last, target, c.steps);
    EXPECT_TRUE(fake::Pc().log.empty()) << "set-up does not change the screen";
    int steps = 0;
    // The limit of 300 lies above the longest case, 255 steps, so a fade that never sets FadeDone
    // fails the count below instead of hanging.
    do {
      FadeStep();
      steps++;
      // Between start and target, on the line from one to the other.
      for (int i = 3 * c.first; i < 3 * (c.last + 1); i++) {
        // Component 30 in the first case goes from 18 to 11: after 1 of 4 steps the exact value is
        // 16.25, and the DAC may hold 16. The tolerance of one half allows rounding to a whole
        // number, and the 1e-9 absorbs floating-point error.
        double exact = target[i] + (start[i] - target[i]) * double(c.steps - steps) / c.steps;
        ASSERT_NEAR(fake::Pc().dac.colours[i], exact, 0.5 + 1e-9) << "component " << i;
      }
    } while (!FadeDone && steps < 300);
    EXPECT_EQ(steps, c.steps);
    for (int i = 0; i < 768; i++) {
      int want = (i >= 3 * c.first && i < 3 * (c.last + 1)) ? target[i] : start[i];
      ASSERT_EQ(fake::Pc().dac.colours[i], want) << "component " << i;
    }
    for (const fake::Event& e : fake::Events(fake::EventKind::kPalette)) {
      EXPECT_EQ(e.value, c.first);
      EXPECT_EQ(e.bytes.size(), 3u * (c.last - c.first + 1));
    }
  }
}

// The falling component tells rounding the value from rounding the movement: 63 - 31.5 must give
// 32, whereas a movement of -31.5 rounded away from zero would give 31.
TEST(Fade, RoundsHalvesAwayFromZeroUpwardToo) {
  // 0 towards 1 in 2 steps: 0.5 after the first step rounds to 1; 63 towards 0 in 2: 31.5 -> 32.
  menutest::FreshProgram();
  std::uint8_t start[768] = {0, 63, 5}, target[768] = {1, 0, 5};
  LoadDac(start);
  FadeSetup(0, 0, target, 2);
  FadeStep();
  EXPECT_EQ(fake::Pc().dac.colours[0], 1);
  EXPECT_EQ(fake::Pc().dac.colours[1], 32);
  EXPECT_EQ(fake::Pc().dac.colours[2], 5);
  EXPECT_FALSE(FadeDone);
  FadeStep();
  EXPECT_TRUE(FadeDone);
  EXPECT_EQ(fake::Pc().dac.colours[1], 0);
}

}  // namespace
