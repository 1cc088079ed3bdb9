// The key reader: a terminal's keys as the DOS key stream, Esc alone after its timeout, and what
// the terminal says unasked (answers, mouse reports) never typed, however its bytes are split.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "pc/terminal/termout.h"

namespace {

using namespace std::chrono_literals;
using vgaterm::term::KeyReader;

std::string Keys(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(TermKeys, SequencesBecomeTheDosKeyStream) {
  struct Case {
    const char* what;
    std::string in, want;
  };
  const Case cases[] = {
      {"up", "\x1b[A", Keys({0, 72})},
      {"up, application mode", "\x1bOA", Keys({0, 72})},
      {"ctrl-up", "\x1b[1;5A", Keys({0, 141})},
      {"alt-left", "\x1b[1;3D", Keys({0, 155})},
      {"home / end", "\x1b[H\x1b[F\x1b[1~\x1b[4~", Keys({0, 71, 0, 79, 0, 71, 0, 79})},
      {"pgup / pgdn", "\x1b[5~\x1b[6~", Keys({0, 73, 0, 81})},
      {"ins / del", "\x1b[2~\x1b[3~", Keys({0, 82, 0, 83})},
      {"f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", Keys({0, 59, 0, 60, 0, 61, 0, 62})},
      {"f5, f10, f12", "\x1b[15~\x1b[21~\x1b[24~", Keys({0, 63, 0, 68, 0, 134})},
      {"shift-f1", "\x1b[1;2P", Keys({0, 84})},
      {"linux console f1", "\x1b[[A", Keys({0, 59})},
      {"alt as esc prefix", "\x1bx\x1b" "5", Keys({0, 45, 0, 124})},
      {"ctrl-c is ctrl-break", "\x03", Keys({3})},
      {"enter, backspace, tab", "\r\x7f\t", Keys({13, 8, 9})},
      {"shift-tab", "\x1b[Z", Keys({0, 15})},
      {"utf-8 to cp437", "\xc3\xa9\xc2\xbd", Keys({130, 171})},
      {"text", "dir", "dir"},
      {"answers dropped", "\x1b[?62;4;22c" "a\x1b_Gi=31;OK\x1b\\" "b\x1b[?2026;2$y\x1b[>1;2c",
       "ab"},
  };
  for (const Case& c : cases) {
    KeyReader reader;
    const auto t = vgaterm::term::Clock::now();
    std::string got = reader.Feed(c.in, t);
    got += reader.Poll(t + 1s);
    EXPECT_EQ(got, c.want) << c.what;
    // Byte by byte, as a slow line delivers it, the same keys.
    KeyReader slow;
    std::string split;
    for (char ch : c.in) split += slow.Feed(std::string(1, ch), t);
    split += slow.Poll(t + 1s);
    EXPECT_EQ(split, c.want) << c.what << ", a byte at a time";
  }
}

TEST(TermKeys, EscAloneOnlyOnceNothingFollows) {
  const auto t0 = vgaterm::term::Clock::now();
  KeyReader reader(50ms);
  EXPECT_EQ(reader.Feed("\x1b", t0), "");
  ASSERT_TRUE(reader.deadline().has_value());
  EXPECT_EQ(*reader.deadline(), t0 + 50ms);
  EXPECT_EQ(reader.Poll(t0 + 20ms), "") << "too soon";
  EXPECT_EQ(reader.Feed("[B", t0 + 30ms), Keys({0, 80})) << "the rest of a sequence";
  EXPECT_FALSE(reader.deadline().has_value());
  EXPECT_EQ(reader.Feed("\x1b", t0 + 100ms), "");
  EXPECT_EQ(reader.Poll(t0 + 151ms), "\x1b") << "Esc";
  EXPECT_EQ(reader.Feed("\x1b\x1b", t0 + 200ms), "\x1b");
  EXPECT_EQ(reader.Poll(t0 + 251ms), "\x1b") << "Esc Esc";
}

// What a terminal sends unasked (answers to some earlier program's queries, a mouse left
// reporting) never types, whether it comes whole, a byte at a time, or cut in two with the Esc
// timeout passing between the parts; the keys around it still arrive. The one cut that cannot
// be told from Esc and then typing is right after a sequence's first byte: not tried.
TEST(TermKeys, WhatTheTerminalSaysUnaskedNeverTypes) {
  struct Case {
    const char* what;
    std::string report;
  };
  const Case cases[] = {
      {"OSC to BEL", "\x1b]11;rgb:ffff/ffff/ffff\a"},
      {"OSC to ST", "\x1b]10;rgb:0000/1111/2222\x1b\\"},
      {"OSC 52 clipboard", "\x1b]52;c;MTIzNDU=\a"},
      {"DCS", "\x1bP1$r0;1m\x1b\\"},
      {"DCS version", "\x1bP>|xterm(380)\x1b\\"},
      {"APC", "\x1b_Gi=31;OK\x1b\\"},
      {"PM", "\x1b^12345\x1b\\"},
      {"SOS", "\x1bX678\x1b\\"},
      {"C1 OSC in UTF-8", "\xc2\x9d" "4;1;rgb:12/34/56" "\xc2\x9c"},
      {"C1 CSI in UTF-8", "\xc2\x9b" "?62;4c"},
      {"X10 mouse press", "\x1b[M !!"},
      {"X10 mouse at digits", "\x1b[M#15"},
      {"SGR mouse", "\x1b[<0;12;5M\x1b[<0;12;5m"},
      {"urxvt mouse", "\x1b[32;12;5M"},
      {"cursor report", "\x1b[12;40R"},
      {"cursor report at home", "\x1b[1;1R"},
      {"cursor report at row 1, column 17", "\x1b[1;17R"},
      {"DA1", "\x1b[?62;4;22c"},
      {"DA2", "\x1b[>41;351;0c"},
      {"mode report", "\x1b[?2026;2$y\x1b[4;2$y"},
      {"window reports", "\x1b[8;25;80t\x1b[4;400;640t"},
      {"focus in and out", "\x1b[I\x1b[O"},
      {"a long answer", "\x1b[38;2;255;255;255;48;2;0;0;0m"},
  };
  const auto t = vgaterm::term::Clock::now();
  for (const Case& c : cases) {
    const std::string in = "1" + c.report + "2";
    {
      KeyReader reader;
      std::string got = reader.Feed(in, t);
      got += reader.Poll(t + 1s);
      EXPECT_EQ(got, "12") << c.what;
      KeyReader slow;
      std::string split;
      for (char ch : in) split += slow.Feed(std::string(1, ch), t);
      split += slow.Poll(t + 1s);
      EXPECT_EQ(split, "12") << c.what << ", a byte at a time";
    }
    for (std::size_t cut = 1; cut < in.size(); ++cut) {
      if (cut == 2 || in[cut - 1] == '\x1b') continue;  // right after a sequence's first byte
      KeyReader late;
      std::string got = late.Feed(in.substr(0, cut), t);
      got += late.Poll(t + 1s);
      got += late.Feed(in.substr(cut), t + 2s);
      got += late.Poll(t + 3s);
      EXPECT_EQ(got, "12") << c.what << ", the rest " << in.size() - cut << " bytes late";
    }
  }
}

// A string or CSI sequence broken off by a key: what came of it is dropped, the key arrives.
// And what only looks like an answer is a key: a modified F3, a paste between its marks.
TEST(TermKeys, KeysBreakAnswersOffAndLookalikesStayKeys) {
  struct Case {
    const char* what;
    std::string in, want;
  };
  const Case cases[] = {
      {"Enter ends a string", "\x1bPabc\r", Keys({13})},
      {"Backspace ends a string", "\x1b]abc\x7f", Keys({8})},
      {"a cursor key ends a string", "\x1b]abc\x1b[A", Keys({0, 72})},
      {"a cursor key ends a CSI sequence", "\x1b[12;\x1b[B", Keys({0, 80})},
      {"Tab ends a CSI sequence", "\x1b[?62\t", Keys({9})},
      {"Shift+F3 (CSI 1;2R) is a key", "\x1b[1;2R", Keys({0, 86})},
      {"a paste types", "\x1b[200~12\x1b[201~", "12"},
  };
  const auto t = vgaterm::term::Clock::now();
  for (const Case& c : cases) {
    KeyReader reader;
    std::string got = reader.Feed(c.in, t);
    got += reader.Poll(t + 1s);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// An unfinished answer waits for its end without a deadline: the loop is not woken for it.
TEST(TermKeys, UnfinishedAnswersWaitWithoutATimeout) {
  const auto t = vgaterm::term::Clock::now();
  for (const char* start : {"\x1b]11;rgb:", "\x1b[?62;", "\x1bP1$r", "\x1b]2;title\x1b"}) {
    KeyReader reader;
    EXPECT_EQ(reader.Feed(start, t), "") << start;
    EXPECT_FALSE(reader.deadline().has_value()) << start;
    EXPECT_EQ(reader.Poll(t + 10s), "") << start;
  }
}

// Random streams of keys, answers and noise: however the terminal's bytes are split between
// reads, the same keys come out, and answers never leak into them as typed text.
TEST(TermKeys, SplitsNeverChangeTheKeys) {
  const std::string pieces[] = {
      "\x1b[A", "\x1bOB", "\x1b[1;5C", "\x1b[5~", "\x1b[24~", "\x1bOP", "\x1b[[B", "\x1bx",
      "a", "Z", "5", "\r", "\x7f", "\x03", "\xc3\xa9", "\x1b[Z", "\x1b[?62;4;22c",
      "\x1b_Gi=31;OK\x1b\\", "\x1b[?2026;2$y", "\x1b[>41;351;0c", "\x1b[99~", "\x1b[1;2",
      "\x1b]11;rgb:ffff/0000/ffff\a", "\x1bP1$r0;1m\x1b\\", "\x1b[M#15", "\x1b[<0;12;5M",
      "\x1b[32;12;5M", "\x1b[12;40R", "\x1b[4;2$y",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string in;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) in += pieces[rng() % std::size(pieces)];
    const auto t = vgaterm::term::Clock::now();
    KeyReader whole;
    std::string want = whole.Feed(in, t);
    want += whole.Poll(t + 1s);
    KeyReader split;
    std::string got;
    for (std::size_t pos = 0; pos < in.size();) {
      const std::size_t len = std::min<std::size_t>(1 + rng() % 5, in.size() - pos);
      got += split.Feed(in.substr(pos, len), t);
      pos += len;
    }
    got += split.Poll(t + 1s);
    ASSERT_EQ(got, want) << testing::PrintToString(in);
    for (const char* leak : {"62;4", "Gi=31", "2026", "41;351", "rgb", "$r", "#15", "12;5",
                             "12;40", "4;2"}) {
      ASSERT_EQ(got.find(leak), std::string::npos) << testing::PrintToString(in);
    }
  }
}

}  // namespace
