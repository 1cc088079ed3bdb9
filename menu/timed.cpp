// The opening and closing pictures: each shown for a fixed time or until ESC, which also skips
// the rest of its sequence. No idle check runs here, so no slide show can start.
#include "menu/menu.h"
#include "platform/platform.h"

namespace {

struct TimedPicture {
  const char* name;
  double seconds;
};

constexpr TimedPicture kIntro[] = {
    {"menufile\\vorn1", 3.0}, {"menufile\\vorn2", 3.0}, {"menufile\\vorn3", 3.0}};
constexpr TimedPicture kOutro[] = {
    {"menufile\\vorn4", 3.0}, {"menufile\\vornd1", 5.0}, {"menufile\\vornd2", 5.0}};

template <std::size_t N>
void RunSequence(const TimedPicture (&pictures)[N]) {
  std::uint8_t key = 'A';
  for (const TimedPicture& p : pictures) {
    TimedScreen(p.name, p.seconds, key);
    if (key == kKeyEsc) return;
  }
}

}  // namespace

void PollKey(std::uint8_t& key) {
  if (KeyWaiting()) key = ReadKeyCode();
}

void TimedScreen(std::string_view name, double limit, std::uint8_t& key) {
  ShowScreen(name);
  const double start = ClockSeconds();
  double elapsed;
  do {
    PollKey(key);
    elapsed = SecondsSince(start);
  } while (!(elapsed > limit || key == kKeyEsc));
  FadeOut();
}

void IntroSequence() { RunSequence(kIntro); }
void OutroSequence() { RunSequence(kOutro); }
