// Random bytes mixed with pieces of real sequences, in random-sized writes: the driver never
// crashes, never leaves the cursor off the screen, and reaches the same screen as when the same
// bytes arrive in one write. Built with the sanitizers (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/adapter/console.h"
#include "screen_compare.h"

namespace {

// The escape headers here carry no key. Several pieces stop in the middle of a sequence, so
// whatever the stream adds next, random bytes or another piece, completes or breaks it.
const std::vector<std::string> kFragments = {
    "\x1b[", "\x1b[2J", "\x1b[K", "\x1b[1;31m", "\x1b[0m", "\x1b[5;7;8m", "\x1b[44;33m",
    "\x1b[255D", "\x1b[255B", "\x1b[255C", "\x1b[255A", "\x1b[C", "\x1b[3D", "\x1b[f",
    "\x1b[25;80H", "\x1b[H", "\x1b[s", "\x1b[u", "\x1b[6n",
    "\x1b[=19h", "\x1b[=3h", "\x1b[=7l", "\x1b[=7h", "\x1b[?7l", "\x1b[=", "\x1b[?",
    "\x1b[99999999;99999999H", "\x1b[;;;;;;;;;;;;;;;;;;;;;;;m", "\x1b_", "\x1b_P", "\x1b_P0;4:",
    "\x1b_P250;9:", "\x1b_W63990;20:", "\x1b_W0;", "\x1b_V:", "\x1b_S:", "\x1b_P256;1:",
    "\x1b_W1;2;3:", "\r\n", "\t", "\b", "\a", "\xdb\xdb\xb0\xb1\xb2", ";", ":", "0123456789",
};

// About one turn in four adds a whole fragment, the others add 1 to 16 random bytes. The last
// piece is not trimmed, so the result can run a little past `size` and callers must use the
// string's own length. The same seed gives the same stream, which makes a failing seed repeatable.
std::string MakeStream(unsigned seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < size) {
    const unsigned pick = rng() % 4;
    if (pick == 0) {
      out += kFragments[rng() % kFragments.size()];
    } else {
      const unsigned n = 1 + rng() % 16;
      for (unsigned i = 0; i < n; ++i) out += static_cast<char>(rng() & 0xFF);
    }
  }
  return out;
}

TEST(ConsoleFuzz, RandomBytesStayOnScreenAndSplitSafe) {
  for (unsigned seed : {1u, 2u, 3u, 42u, 1234u}) {
    SCOPED_TRACE(seed);
    const std::string stream = MakeStream(seed, 200000);
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data());

    vga::State whole;
    vga::Console whole_con(whole);
    vga::SetMode(whole, vga::kTextMode);
    ASSERT_EQ(whole_con.Write(data, stream.size()), stream.size());

    vga::State split;
    vga::Console split_con(split);
    vga::SetMode(split, vga::kTextMode);
    // Write sizes come from a generator of their own, so changing how the stream is split leaves
    // its bytes alone.
    std::mt19937 rng(seed * 7919u);
    std::size_t pos = 0;
    while (pos < stream.size()) {
      const std::size_t n = std::min<std::size_t>(stream.size() - pos, 1 + rng() % 300);
      const bool pace = rng() % 2 == 0;
      std::size_t done = 0;
      while (done < n) {
        // A paced write may stop early, so the rest of the chunk is offered again from `done`.
        const std::size_t k = split_con.Write(data + pos + done, n - done, pace);
        if (!pace) {
          ASSERT_EQ(k, n - done) << "an unpaced write takes everything";
        }
        done += k;
        ASSERT_GE(split.row, 0);
        ASSERT_LT(split.row, vga::kRows);
        ASSERT_GE(split.col, 0);
        ASSERT_LT(split.col, vga::kCols);
        ASSERT_TRUE(split.mode == vga::kTextMode || split.mode == vga::kPictureMode);
        // Without this exit a write that takes nothing would keep the loop going for good.
        if (k == 0) {
          ADD_FAILURE() << "a paced write consumed nothing at " << pos + done;
          return;
        }
      }
      pos += n;
      // Emptied after each chunk here, while the whole console's replies pile up until the bound
      // is checked at the end.
      split_con.TakeReply();
    }
    EXPECT_TRUE(SameState(whole, split));
    EXPECT_LE(whole_con.TakeReply().size(), 4096u) << "replies are bounded";
  }
}

}  // namespace
