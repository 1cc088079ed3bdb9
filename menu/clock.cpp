// The menu's clock, the idle check and the slide show that runs when a menu waits too long.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "menu/menu.h"
#include "platform/platform.h"

double IdleStart;
char SlideStop;

namespace {

// Up from 1 to 29, then down from 28 to 2 without 13.
constexpr std::uint8_t kSlides[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20,
    19, 18, 17, 16, 15, 14, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,
};

}  // namespace

double ClockSeconds() {
  DosTime t = GetTime();
  // Whole hundredths first, so equal times always give equal reals.
  long hundredths = ((t.hour * 60L + t.minute) * 60L + t.second) * 100L + t.hundredths;
  return static_cast<double>(hundredths) / 100.0;
}

double SecondsSince(double start) {
  double elapsed = ClockSeconds() - start;
  // The clock starts again at 0 at midnight; without this a wait begun before midnight would
  // never reach its limit.
  if (elapsed < 0) elapsed += kSecondsPerDay;
  // The clock counts hundredths: taken at that resolution, 20.00 s is never a hair above 20.
  return std::round(elapsed * 100.0) / 100.0;
}

void IdleCheck(std::string_view screen) {
  if (SecondsSince(IdleStart) > kIdleLimit) SlideShow(screen);
}

int IdleWaitMs() {
  // Near the limit, the 10 ms steps of a key test: the clock reads in hundredths.
  const double left = kIdleLimit - SecondsSince(IdleStart);
  return static_cast<int>(std::clamp(std::ceil(left * 1000.0), 10.0, 1000.0));
}

void SlideShow(std::string_view screen) {
  SlideStop = 'a';
  do {
    for (std::uint8_t n : kSlides) {
      // The key is only looked at, never taken: the menu wait reads it as its choice.
      if (KeyWaiting()) {
        SlideStop = 'b';
      } else {
        char name[20];
        std::snprintf(name, sizeof name, "menufile\\ss-%u", static_cast<unsigned>(n));
        ShowSlide(name);
      }
    }
  } while (!KeyWaiting() && SlideStop == 'a');
  IdleStart = ClockSeconds();
  FadeOut();
  ShowScreen(screen);
}
