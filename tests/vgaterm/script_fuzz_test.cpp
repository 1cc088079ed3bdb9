// Random scripts: the parser never reads out of bounds (built with the sanitizers), and every
// refusal names a line that exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pc/runtime/script.h"

namespace {

// Builds 20000 short scripts from command words, odd numbers, broken UTF-8 and raw bytes, and
// feeds each to ParseScript. Whether a script is accepted or refused, the line numbers reported
// must lie within it.
TEST(ScriptFuzz, RandomTextIsParsedOrRefusedByLine) {
  static const char* const kWords[] = {
      "wait", "key", "type", "mode", "quiet", "shot", "text", "#", "19", "3", "0.5", "-1",
      "1e9", "nan", "esc", "alt-", "ctrl-f12", "f13", "x.png", "\xC3", "\xE2\x82", "\xFF",
      "\t", " ", "\r", "\n", "\n\n", "é", "ctrl-break", "alt-x", "shift-", "inf", "1e-400"};
  // The fixed seed repeats the same scripts on every run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int words = static_cast<int>(rng() % 12);
    for (int w = 0; w < words; ++w) {
      if (rng() % 4 == 0) {
        text += static_cast<char>(rng() % 256);
      } else {
        text += kWords[rng() % std::size(kWords)];
      }
      if (rng() % 2) text += ' ';
    }
    std::vector<vgaterm::ScriptCommand> cmds;
    std::string error;
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (vgaterm::ParseScript(text, cmds, error)) {
      for (const auto& c : cmds) {
        ASSERT_GE(c.line, 1);
        ASSERT_LE(c.line, lines);
      }
    } else {
      ASSERT_EQ(error.rfind("line ", 0), 0u) << error;
      // Skips the five characters of "line "; stoi stops at the first non-digit after the number.
      const int line = std::stoi(error.substr(5));
      ASSERT_GE(line, 1) << error;
      ASSERT_LE(line, lines) << error;
    }
  }
}

}  // namespace
