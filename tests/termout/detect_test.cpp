// Detecting the terminal's graphics against a fake terminal on a pty: its answers, silence and
// late answers within the bound; and the graphics' names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "pc/terminal/termout.h"
#include "tests/support/pty.h"

namespace {

using namespace std::chrono_literals;
using vgaterm::term::Caps;
using vgaterm::term::Graphics;

struct FakeReply {
  const char* what;
  std::string reply;  // sent once the queries have come
  std::chrono::milliseconds delay;
  std::string rest;  // sent 20 ms after the reply
  Graphics want;
  bool want_sync;
};

TEST(TermDetect, AFakeTerminalsAnswersPickTheGraphics) {
  const FakeReply cases[] = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", 0ms, "", Graphics::kKitty, false},
      {"sixel", "\x1b[?63;1;2;4;6;9;15;22c", 0ms, "", Graphics::kSixel, false},
      {"sixel and sync", "\x1b[?2026;2$y\x1b[?62;4c", 0ms, "", Graphics::kSixel, true},
      {"plain vt100", "\x1b[?1;2c", 0ms, "", Graphics::kBlocks, false},
      {"sync permanently reset", "\x1b[?2026;4$y\x1b[?1;2c", 0ms, "", Graphics::kBlocks, false},
      {"silent", "", 0ms, "", Graphics::kBlocks, false},
      {"kitty answer too late", "\x1b_Gi=31;OK\x1b\\\x1b[?62c", 600ms, "", Graphics::kBlocks,
       false},
      {"answer in two reads", "\x1b_Gi=31;", 0ms, "OK\x1b\\\x1b[?62;4c", Graphics::kKitty, false},
  };
  constexpr auto kTimeout = 200ms;
  for (const FakeReply& c : cases) {
    SCOPED_TRACE(c.what);
    support::Pty pty;
    pty.MakeRaw();
    const int master = pty.master(), slave = pty.slave();
    std::string asked;
    std::thread fake([&] {
      const std::string queries = vgaterm::term::kQueries;
      char buf[256];
      while (asked.size() < queries.size()) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        asked.append(buf, static_cast<std::size_t>(n));
      }
      std::this_thread::sleep_for(c.delay);
      if (!c.reply.empty()) {
        EXPECT_GT(write(master, c.reply.data(), c.reply.size()), 0);
      }
      if (!c.rest.empty()) {
        std::this_thread::sleep_for(20ms);
        EXPECT_GT(write(master, c.rest.data(), c.rest.size()), 0);
      }
    });
    std::string read;
    const auto t0 = std::chrono::steady_clock::now();
    const Caps caps = vgaterm::term::Detect(slave, slave, kTimeout, read);
    const auto took = std::chrono::steady_clock::now() - t0;
    fake.join();
    EXPECT_EQ(asked, vgaterm::term::kQueries);
    EXPECT_EQ(caps.graphics, c.want);
    EXPECT_EQ(caps.sync, c.want_sync);
    // The bound holds whatever the terminal does; an answer ends the wait at once.
    EXPECT_LT(took, kTimeout + 100ms);
    if (!c.reply.empty() && c.delay < kTimeout) {
      EXPECT_LT(took, kTimeout);
    }
    if (c.reply.empty() || c.delay >= kTimeout) {
      EXPECT_GE(took, kTimeout - 5ms);
    }
  }
}

TEST(TermDetect, GraphicsNames) {
  Graphics g;
  for (Graphics want : {Graphics::kKitty, Graphics::kSixel, Graphics::kBlocks}) {
    ASSERT_TRUE(vgaterm::term::ParseGraphics(vgaterm::term::GraphicsName(want), g));
    EXPECT_EQ(g, want);
  }
  EXPECT_FALSE(vgaterm::term::ParseGraphics("Kitty", g));
  EXPECT_FALSE(vgaterm::term::ParseGraphics("", g));
}

}  // namespace
