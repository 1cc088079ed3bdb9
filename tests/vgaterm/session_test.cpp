// The pacing of a session: after a palette write or a finished picture it reads no further until
// that refresh's release time, and nothing written is lost on the way.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/host/session.h"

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

namespace {

using vgaterm::InputBacklog;

// What waits, oldest first, as the program would read it.
std::string Waiting(InputBacklog b) {
  std::string s;
  while (!b.empty()) {
    const std::string_view f = b.front();
    s += f;
    b.Written(f.size());
  }
  return s;
}

// Past its bound the backlog drops whole items: the oldest reply first, a key only for other
// keys; the one partly written and the newest key stay, so what the program reads is never
// half a key or half a reply, and no reply ever costs a key typed.
TEST(InputBacklog, DropsWholeItemsPastItsBoundRepliesFirst) {
  const std::size_t kMax = InputBacklog::kMax;
  const std::string a(kMax / 2, 'a'), b(kMax / 2, 'b'), c(100, 'c');
  const std::string reply = "\x1b[1;1R";
  struct Item {
    bool key;
    std::string bytes;
  };
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::size_t written;  // bytes of the first item written before the last item comes
    std::string waiting;
  };
  const std::vector<Item> replies(20000, Item{false, "\x1b[25;80R"});
  const Case cases[] = {
      {"within the bound: all kept, as they came",
       {{true, "x"}, {false, reply}, {true, std::string("\0H", 2)}}, 0,
       "x" + reply + std::string("\0H", 2)},
      {"exactly the bound", {{false, a}, {false, b}}, 0, a + b},
      {"one byte over: the oldest reply goes whole", {{false, a}, {false, b}, {false, "z"}}, 0,
       b + "z"},
      {"the oldest partly written stays, the next goes", {{false, a}, {false, b}, {false, c}},
       10, a.substr(10) + c},
      {"many small replies: the newest kept", replies, 0,
       [] {
         std::string s;
         for (std::size_t i = 0; i < InputBacklog::kMax / 8; ++i) s += "\x1b[25;80R";
         return s;
       }()},
      {"a key before the replies stays, the oldest reply goes",
       {{true, "\x1b"}, {false, a}, {false, b}, {false, "z"}}, 0, "\x1b" + b + "z"},
      {"a key past the bound drops a reply, not the key before it",
       {{true, a}, {false, reply}, {true, b}}, 0, a + b},
      {"a reply when keys fill the bound is itself dropped",
       {{true, a}, {true, b}, {false, reply}}, 0, a + b},
      {"a key partly written stays, the reply after it goes",
       {{true, a}, {false, b}, {false, c}}, 10, a.substr(10) + c},
      {"keys alone past the bound: the oldest key goes", {{true, a}, {true, b}, {true, "z"}}, 0,
       b + "z"},
      {"an item longer than the bound keeps its end",
       {{true, "x"}, {true, std::string(kMax, 'q') + "end"}}, 0,
       std::string(kMax - 3, 'q') + "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputBacklog backlog;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      if (i + 1 == c.items.size() && c.written > 0) backlog.Written(c.written);
      const Item& item = c.items[i];
      if (item.key) {
        backlog.PushKeys(item.bytes);
      } else {
        backlog.PushReply(item.bytes);
      }
      ASSERT_LE(backlog.size(), kMax + item.bytes.size());
    }
    EXPECT_EQ(backlog.size(), c.waiting.size());
    EXPECT_EQ(Waiting(backlog), c.waiting);
  }
}

// A program that asks for the cursor without end and never reads: the replies waiting for it
// stay within the bound, the newest kept.
TEST(SessionInput, RepliesToAProgramThatNeverReadsStayBounded) {
  vga::State st;
  Session s(st);
  std::string error;
  // 2 MB of requests (each answered with 8 bytes), then a mark, then it waits without reading.
  ASSERT_TRUE(s.Start({"/bin/sh", "-c",
                       "yes \"$(printf '\\033[6n')\" | head -c 2000000; printf END; sleep 10"},
                      "", error))
      << error;
  auto shows_end = [&] {
    const vga::Cell* last_row = &st.text[(vga::kRows - 1) * vga::kCols];
    return last_row[0].ch == 'E' && last_row[1].ch == 'N' && last_row[2].ch == 'D';
  };
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  std::size_t most = 0;
  while (!shows_end() && Clock::now() < deadline) {
    pollfd p{s.fd(), POLLIN, 0};
    poll(&p, 1, 5);
    s.Pump(false);
    s.FlushInput();
    most = std::max(most, s.input_waiting());
  }
  ASSERT_TRUE(shows_end()) << "the program's output was not all read";
  EXPECT_LE(most, InputBacklog::kMax + 4096 + 16) << "at most one write's replies over";
  EXPECT_GE(s.input_waiting(), InputBacklog::kMax - 4096) << "the flood did fill the backlog";
  s.End(100);
}

}  // namespace
