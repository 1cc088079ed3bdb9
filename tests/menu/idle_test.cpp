// The menu wait, the idle check and the slide show, on the fake clock.
#include <gtest/gtest.h>

#include "tests/menu/helpers.h"

namespace {

using menutest::ShownPictures;

constexpr std::int64_t kHour = 3600 * 1000;

// The slide sequence of one pass.
std::vector<std::string> SlidePass() {
  std::vector<std::string> out;
  for (int i = 1; i <= 29; i++) out.push_back("ss-" + std::to_string(i));
  for (int i = 28; i >= 2; i--) {
    if (i != 13) out.push_back("ss-" + std::to_string(i));
  }
  return out;
}

std::int64_t OpenTime(const std::string& dos_name, int nth = 0) {
  for (const fake::Event& e : fake::Events(fake::EventKind::kOpen)) {
    if (e.text == dos_name && nth-- == 0) return e.clock_ms;
  }
  return -1;
}

// The menu's picture shown by a fresh program in `pack`, its idle time starting: the clock
// when it started.
std::int64_t MenuShown(const fake::Pack& pack) {
  menutest::WriteMenuPictures(pack);
  menutest::FreshProgram();
  const std::int64_t t0 = fake::ClockMs();
  IdleStart = ClockSeconds();
  ShowScreen("menufile\\menu");
  return t0;
}

std::vector<int> Modes() {
  std::vector<int> out;
  for (const fake::Event& e : fake::Events(fake::EventKind::kMode)) out.push_back(e.value);
  return out;
}

TEST(IdleCheck, StartsOnlyAfterMoreThanTwentySeconds) {
  struct Case {
    const char* what;
    std::int64_t start_ms;
    std::int64_t after_ms;  // clock at the check, from the idle start
    bool show;
  } cases[] = {
      {"20.00 s on the hour", 10 * kHour, 20000, false},
      {"20.01 s on the hour", 10 * kHour, 20010, true},
      {"20.00 s from hundredths", 13 * kHour + 47 * 60000 + 11370, 20000, false},
      {"20.01 s from hundredths", 13 * kHour + 47 * 60000 + 11370, 20010, true},
      {"19.99 s", 7 * kHour + 333, 19990, false},
      {"20.00 s across midnight", 24 * kHour - 10000, 20000, false},
      {"20.01 s across midnight", 24 * kHour - 10000, 20010, true},
      {"20.01 s from the last hundredth of the day", 24 * kHour - 10, 20010, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Pack pack;
    menutest::WriteMenuPictures(pack);
    menutest::FreshProgram(c.start_ms - 1);
    IdleStart = ClockSeconds();  // the clock read moves it to start_ms
    // The check's own clock read moves it on by one more.
    fake::Pc().clock_ms = c.start_ms + c.after_ms - 1;
    // A key already waiting: a show that starts ends before its first slide.
    fake::AddKey(c.start_ms, 'k');
    const double before = IdleStart;
    IdleCheck("menufile\\menu");
    if (!c.show) {
      EXPECT_TRUE(fake::Pc().log.empty());
      EXPECT_EQ(IdleStart, before);
      continue;
    }
    // The race: the key came before the show's first test. No slide, but a new idle start and
    // the menu's picture faded out and shown again with a mode set; the key stays waiting.
    EXPECT_EQ(ShownPictures(), std::vector<std::string>{"menu"});
    EXPECT_EQ(Modes(), (std::vector<int>{3, 19}));
    EXPECT_EQ(fake::Events(fake::EventKind::kPalette).size(), 21u) << "20 fade steps, 1 picture";
    EXPECT_GT(SecondsSince(IdleStart), -0.5);
    EXPECT_LT(SecondsSince(IdleStart), 0.05);
    EXPECT_EQ(fake::Pc().next_key, 0u) << "the key is left for the menu";
    EXPECT_EQ(SlideStop, 'b');
  }
}

TEST(MenuWait, DroppedKeysKeepTheIdleStartAndTheStoppingKeyIsTheChoice) {
  fake::Pack pack;
  const std::int64_t t0 = MenuShown(pack);
  fake::AddKey(t0 + 5000, 'x');
  fake::AddKey(t0 + 15000, '6');
  fake::AddKey(t0 + 20100, '3');  // during the show

  std::uint8_t key = MenuWait("menufile\\menu", "12345");

  EXPECT_EQ(key, '3');
  const std::int64_t first_slide = OpenTime("menufile\\ss-1.vrn");
  EXPECT_GT(first_slide, t0 + 20000) << "the dropped keys did not restart the idle time";
  EXPECT_LE(first_slide, t0 + 20020);
  // The slides in sequence order, around the pass and into the next, then the menu again.
  std::vector<std::string> shown = ShownPictures();
  ASSERT_GE(shown.size(), 60u);
  EXPECT_EQ(shown.front(), "menu");
  EXPECT_EQ(shown.back(), "menu");
  std::vector<std::string> pass = SlidePass();
  for (std::size_t i = 1; i + 1 < shown.size(); i++) {
    ASSERT_EQ(shown[i], pass[(i - 1) % pass.size()]) << "slide " << i;
  }
  // No slide after the key arrived; the key was read after the menu's picture came back.
  auto keys = fake::Events(fake::EventKind::kKey);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[2].value, '3');
  const std::int64_t last_slide = fake::Events(fake::EventKind::kOpen).end()[-2].clock_ms;
  EXPECT_LT(last_slide, t0 + 20100);
  EXPECT_GE(keys[2].clock_ms, OpenTime("menufile\\menu.vrn", 1));
  EXPECT_EQ(Modes(), (std::vector<int>{19, 3, 19}));
}

TEST(MenuWait, TwentySecondsCountFromTheShowsEnd) {
  fake::Pack pack;
  const std::int64_t t0 = MenuShown(pack);
  fake::AddKey(t0 + 20100, 'x');  // stops the first show, then dropped
  fake::AddKey(t0 + 30000, 'y');  // dropped: no new idle start
  fake::AddKey(t0 + 40300, '5');  // stops the second show

  EXPECT_EQ(MenuWait("menufile\\menu", "12345"), '5');

  // The first show's fade-out follows its new idle start at once.
  const std::int64_t first_end = fake::Events(fake::EventKind::kMode)[1].clock_ms;
  std::int64_t second_start = -1;
  for (const fake::Event& e : fake::Events(fake::EventKind::kOpen)) {
    if (e.clock_ms > first_end) {
      second_start = e.clock_ms;
      break;
    }
  }
  EXPECT_GT(second_start, first_end + 20000);
  EXPECT_LE(second_start, first_end + 20020);
}

TEST(MenuWait, TakesOnlyItsKeysAndScanCodesActAsCharacters) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> keys;
    std::uint8_t want;
  } cases[] = {
      {"a plain digit", {'4'}, '4'},
      {"other keys dropped", {'x', 27, '6', '0', 13, '2'}, '2'},
      {"Alt+N is scan code 49, the code of 1", {0, 49}, '1'},
      {"Alt+M is scan code 50, the code of 2", {0, 50}, '2'},
      {"cursor up (0, 72) and F1 (0, 59) dropped", {0, 72, 0, 59, '5'}, '5'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Pack pack;
    menutest::WriteMenuPictures(pack);
    menutest::FreshProgram();
    IdleStart = ClockSeconds();
    for (std::size_t i = 0; i < c.keys.size(); i++)
      fake::AddKey(fake::ClockMs() + 100 * i, c.keys[i]);
    EXPECT_EQ(MenuWait("menufile\\menu", "12345"), c.want);
    EXPECT_EQ(fake::Pc().next_key, c.keys.size());
    EXPECT_TRUE(ShownPictures().empty()) << "no slide show";
  }
}

TEST(SlideShow, MissingSlideEndsWithRuntimeError2) {
  fake::Pack pack;
  menutest::WriteMenuPictures(pack);
  std::remove((pack.root() + "/menufile/ss-4.vrn").c_str());
  menutest::FreshProgram();
  EXPECT_EQ(fake::ExitCodeOf([] { SlideShow("menufile\\menu"); }), 2) << "-1: the show went on";
  EXPECT_EQ(ShownPictures(), (std::vector<std::string>{"ss-1", "ss-2", "ss-3", "ss-4"}));
}

}  // namespace
