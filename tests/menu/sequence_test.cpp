// The timed opening and closing pictures, and the whole program from start to exit.
#include <gtest/gtest.h>

#include "tests/menu/helpers.h"

namespace {

using menutest::ShownPictures;
using Names = std::vector<std::string>;

constexpr std::int64_t kHour = 3600 * 1000;

// When each picture was opened, and when each fade-out ended (the text mode sets).
std::vector<std::int64_t> Times(fake::EventKind kind, int value = -1) {
  std::vector<std::int64_t> out;
  for (const fake::Event& e : fake::Events(kind)) {
    if (value < 0 || e.value == value) out.push_back(e.clock_ms);
  }
  return out;
}

struct Sequence {
  const char* what;
  void (*run)();
  Names pictures;
  std::vector<std::int64_t> seconds;
};

const Sequence kSequences[] = {
    {"opening", IntroSequence, {"vorn1", "vorn2", "vorn3"}, {3, 3, 3}},
    {"closing", OutroSequence, {"vorn4", "vornd1", "vornd2"}, {3, 5, 5}},
};

TEST(TimedSequence, EachPictureForItsTimeOthersKeysSwallowedNoSlideShow) {
  for (const Sequence& s : kSequences) {
    for (bool with_keys : {false, true}) {
      SCOPED_TRACE(std::string(s.what) + (with_keys ? " with keys" : ""));
      fake::Pack pack;
      menutest::WriteMenuPictures(pack);
      menutest::FreshProgram();
      IdleStart = ClockSeconds() - 100;  // long idle: still no slide show here
      const std::int64_t t0 = fake::ClockMs();
      if (with_keys) {
        const std::uint8_t keys[] = {'x', '5', '1', 13};
        for (int i = 0; i < 4; i++) fake::AddKey(t0 + 500 + 600 * i, keys[i]);
        fake::AddScanKey(t0 + 3900, 72);
      }
      s.run();
      EXPECT_EQ(ShownPictures(), s.pictures);
      auto opened = Times(fake::EventKind::kOpen);
      auto faded = Times(fake::EventKind::kMode, 3);
      ASSERT_EQ(faded.size(), 3u);
      for (int i = 0; i < 3; i++) {
        const std::int64_t shown_ms = faded[i] - opened[i];
        EXPECT_GT(shown_ms, s.seconds[i] * 1000) << s.pictures[i];
        EXPECT_LE(shown_ms, s.seconds[i] * 1000 + 20) << s.pictures[i];
      }
      if (with_keys) {
        EXPECT_EQ(fake::Pc().next_key, fake::Pc().keys.size()) << "all read";
      }
      EXPECT_EQ(fake::Pc().mode, 3);
    }
  }
}

TEST(TimedSequence, EscEndsThePictureAndSkipsTheRest) {
  for (const Sequence& s : kSequences) {
    SCOPED_TRACE(s.what);
    fake::Pack pack;
    menutest::WriteMenuPictures(pack);
    menutest::FreshProgram();
    const std::int64_t t0 = fake::ClockMs();
    fake::AddKey(t0 + s.seconds[0] * 1000 + 1000, kKeyEsc);  // in the second picture
    s.run();
    EXPECT_EQ(ShownPictures(), (Names{s.pictures[0], s.pictures[1]}));
    auto faded = Times(fake::EventKind::kMode, 3);
    ASSERT_EQ(faded.size(), 2u);
    EXPECT_LE(faded[1], t0 + s.seconds[0] * 1000 + 1000 + 5) << "faded out at once";
  }
}

// The clock when the first picture's fade-out ended, and when the last one's did, with no keys.
std::pair<std::int64_t, std::int64_t> FadeEnds(void (*run)()) {
  fake::Pack pack;
  menutest::WriteMenuPictures(pack);
  menutest::FreshProgram();
  run();
  auto faded = Times(fake::EventKind::kMode, 3);
  return {faded.front(), faded.back()};
}

TEST(TimedSequence, EscDuringAFadeEndsTheNextPictureAtOnce) {
  const std::int64_t first_fade = FadeEnds(IntroSequence).first;
  fake::Pack pack;
  menutest::WriteMenuPictures(pack);
  menutest::FreshProgram();
  // Arrives after the first picture's last key test, while it fades and the next one loads.
  fake::AddKey(first_fade + 1, kKeyEsc);
  IntroSequence();
  EXPECT_EQ(ShownPictures(), (Names{"vorn1", "vorn2"}));
  auto faded = Times(fake::EventKind::kMode, 3);
  ASSERT_EQ(faded.size(), 2u);
  EXPECT_LE(faded[1] - faded[0], 5);
}

TEST(TimedSequence, MidnightDoesNotHoldAPicture) {
  fake::Pack pack;
  menutest::WriteMenuPictures(pack);
  menutest::FreshProgram(24 * kHour - 1500);
  std::uint8_t key = 'A';
  TimedScreen("menufile\\vorn1", 3.0, key);
  const std::int64_t shown_ms =
      Times(fake::EventKind::kMode, 3)[0] - Times(fake::EventKind::kOpen)[0];
  EXPECT_GT(shown_ms, 3000);
  EXPECT_LE(shown_ms, 3020);
}

TEST(Program, OpeningMenuClosingAndExitCode0) {
  const std::int64_t opening_end = FadeEnds(IntroSequence).second;
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, std::uint8_t>> keys;  // from the opening's end
    Names shown;
  } cases[] = {
      {"5 at the menu",
       {{1000, '5'}},
       {"vorn1", "vorn2", "vorn3", "menu", "vorn4", "vornd1", "vornd2"}},
      {"a key during the opening's last fade-out is the menu's first key",
       {{1, '5'}},
       {"vorn1", "vorn2", "vorn3", "menu", "vorn4", "vornd1", "vornd2"}},
      {"an entry comes back to a fresh main menu",
       {{500, '4'}, {700, '3'}, {900, 'e'}, {1100, '5'}},
       {"vorn1", "vorn2", "vorn3", "menu", "menu", "music", "menu", "vorn4", "vornd1", "vornd2"}},
      {"3 during the slide show opens the music menu after the menu picture is back",
       {{20100, '3'}, {21000, 'e'}, {22000, '5'}},
       {"vorn1", "vorn2", "vorn3", "menu", "menu", "music", "menu", "vorn4", "vornd1", "vornd2"}},
      {"ESC in the closing skips the rest; the program still ends",
       {{500, '5'}, {1000, 27}},
       {"vorn1", "vorn2", "vorn3", "menu", "vorn4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Pack pack;
    menutest::WriteMenuPictures(pack);
    fake::Reset();
    fake::Pc().deadline_ms = opening_end + 60 * 1000;
    for (const auto& [at, key] : c.keys) fake::AddKey(opening_end + at, key);
    int code = -1;
    try {
      code = fake::ExitCodeOf(GalveroMain);
    } catch (const fake::FakeTimeout&) {
      ADD_FAILURE() << "still running an hour later";
    }
    EXPECT_EQ(code, 0);
    Names shown;
    for (const std::string& n : ShownPictures()) {
      if (n.rfind("ss-", 0) != 0) shown.push_back(n);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(fake::Pc().mode, 3);
    EXPECT_EQ(fake::Pc().next_key, c.keys.size());
    EXPECT_EQ(MenuRunning, 0);
    // The opening never read the menu's keys.
    auto opens = fake::Events(fake::EventKind::kOpen);
    EXPECT_GE(fake::Events(fake::EventKind::kKey).front().clock_ms, opens[3].clock_ms);
  }
}

TEST(Program, NoHeapForThePictureBufferIsRuntimeError203) {
  fake::Pack pack;
  menutest::WriteMenuPictures(pack);
  fake::Reset();
  fake::Pc().heap_budget = 65000;
  EXPECT_EQ(fake::ExitCodeOf(GalveroMain), 203) << "-1: started without its buffer";
  EXPECT_EQ(fake::Pc().console, "Runtime error 203 at 0000:0000.\r\n");
  EXPECT_TRUE(fake::Events(fake::EventKind::kMode).empty()) << "nothing shown";
}

}  // namespace
