// The pacing of a session: after a palette write or a finished picture it reads no further until
// that refresh's release time, and nothing written is lost on the way.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "pc/runtime/session.h"

namespace {

using vgaterm::Clock;
using vgaterm::Session;

// Pumps until the session holds or the program has ended and its output is read.
void PumpUntilHeldOrEnded(Session& s, bool paced) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!s.held() && !s.ended() && Clock::now() < deadline) {
    pollfd p{s.fd(), POLLIN, 0};
    poll(&p, 1, 5);
    s.Pump(paced);
    s.CheckChild();
  }
}

std::string Printf(const std::string& format) { return "printf '" + format + "'"; }

// The start of a graphics command's header for printf: the key comes from the environment the
// session gave the program.
const std::string kApc = "\\033_'\"$VGATERM_KEY\"'";

// Entry 0 set to v, v, v.
std::string SetEntry0(int v) {
// The start of a graphics command's header for printf: the key comes from the environment the
// session gave the program.
const std::string kApc = "\\033_'\"$VGATERM_KEY\"'";

  const std::string b = "\\00" + std::to_string(v);
  return kApc + "P0;1:" + b + b + b;
}

TEST(SessionPacing, EachPaletteWriteWaitsForItsRefresh) {
  vga::State st;
  Session s(st);
  std::string error;
  ASSERT_TRUE(s.Start({"/bin/sh", "-c", Printf(SetEntry0(1) + SetEntry0(2) + SetEntry0(3))}, "",
                      error))
      << error;
  for (int v = 1; v <= 3; ++v) {
    PumpUntilHeldOrEnded(s, /*paced=*/true);
    ASSERT_TRUE(s.held()) << "step " << v;
    EXPECT_EQ(st.dac[0], (vga::Rgb666{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)}));
    // Not yet: the refresh has not come, so a pump takes nothing more.
    s.Tick(s.release_at() - std::chrono::microseconds(1));
    s.Pump(true);
    ASSERT_TRUE(s.held());
    EXPECT_EQ(st.dac[0].r, v);
    s.Tick(s.release_at());
    EXPECT_FALSE(s.held());
  }
  PumpUntilHeldOrEnded(s, true);
  EXPECT_TRUE(s.ended());
  EXPECT_EQ(s.exit_code(), 0);
}

TEST(SessionPacing, UnpacedTakesEverythingAtOnce) {
  vga::State st;
  Session s(st);
  std::string error;
  ASSERT_TRUE(s.Start({"/bin/sh", "-c", Printf(SetEntry0(1) + SetEntry0(2) + SetEntry0(3))}, "",
                      error));
  PumpUntilHeldOrEnded(s, /*paced=*/false);
  EXPECT_FALSE(s.held());
  EXPECT_EQ(st.dac[0].g, 3);
}

TEST(SessionPacing, AFinishedPictureAtTheEndOfARead) {
  vga::State st;
  Session s(st);
  std::string error;
  // Text, then the picture-complete command as the last bytes the program writes before it
  // waits: the session must hold there too.
  ASSERT_TRUE(s.Start({"/bin/sh", "-c", Printf("abc" + kApc + "V:") + "; sleep 2"}, "", error));
  PumpUntilHeldOrEnded(s, true);
  EXPECT_TRUE(s.held());
  EXPECT_EQ(st.text[0].ch, 'a');
  EXPECT_EQ(st.text[2].ch, 'c');
  s.End(100);
}

}  // namespace

