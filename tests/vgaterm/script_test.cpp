// The headless script: what each command line becomes, and what is refused with which line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/runtime/script.h"

namespace {

using vgaterm::ParseScript;
using vgaterm::ScriptCommand;

// Feeds script text to ParseScript and compares the resulting commands, or the exact error, with
// what is expected. One script covers the accepted forms and their defaults, a loop covers the
// mode numbers, and a table covers the refusals. The last test goes through LoadScript, where the
// error names the file instead of a line.
TEST(Script, ParsesEachCommand) {
  const std::string text =
      "# a comment\n"
      "\n"
      "wait 0.25\n"
      "  key esc a alt-x\n"
      "type dir  *.ans \n"
      "mode 19\n"
      "mode 3 2.5\n"
      "quiet 0.5\n"
      "quiet 1 4\n"
      "shot out/screen one.png\r\n"
      "text dump.txt\n"
      "   # indented comment\n"
      "type #not a comment";
  std::vector<ScriptCommand> cmds;
  std::string error;
  // An assertion rather than an expectation, since the checks below index into cmds.
  ASSERT_TRUE(ParseScript(text, cmds, error)) << error;
  // Thirteen lines, less two comments and one blank, leave ten commands.
  ASSERT_EQ(cmds.size(), 10u);

  EXPECT_EQ(cmds[0].kind, ScriptCommand::kWait);
  EXPECT_DOUBLE_EQ(cmds[0].seconds, 0.25);
  EXPECT_EQ(cmds[0].line, 3);

  EXPECT_EQ(cmds[1].kind, ScriptCommand::kKeys);
  // Esc is 1B, a is itself, and alt-x is the pair 00 2D. The explicit length keeps the zero byte
  // from ending the string, and the split literal stops the hex escape from swallowing the a.
  EXPECT_EQ(cmds[1].bytes, std::string("\x1B" "a\0\x2D", 4));

  // Typed text and named keys share one kind; both end up as bytes to send.
  EXPECT_EQ(cmds[2].kind, ScriptCommand::kKeys);
  EXPECT_EQ(cmds[2].bytes, "dir  *.ans ");  // inner and trailing blanks as typed

  EXPECT_EQ(cmds[3].kind, ScriptCommand::kMode);
  EXPECT_EQ(cmds[3].mode, 19);
  // With no timeout given, mode falls back to 30 seconds, as quiet does below.
  EXPECT_DOUBLE_EQ(cmds[3].timeout_s, 30);
  EXPECT_EQ(cmds[4].mode, 3);
  EXPECT_DOUBLE_EQ(cmds[4].timeout_s, 2.5);

  EXPECT_EQ(cmds[5].kind, ScriptCommand::kQuiet);
  EXPECT_DOUBLE_EQ(cmds[5].seconds, 0.5);
  EXPECT_DOUBLE_EQ(cmds[5].timeout_s, 30);
  EXPECT_DOUBLE_EQ(cmds[6].seconds, 1);
  EXPECT_DOUBLE_EQ(cmds[6].timeout_s, 4);

  EXPECT_EQ(cmds[7].kind, ScriptCommand::kShot);
  // The space inside the name is kept, while the carriage return of the CRLF ending is not part of
  // it.
  EXPECT_EQ(cmds[7].path, "out/screen one.png");
  EXPECT_EQ(cmds[8].kind, ScriptCommand::kText);
  EXPECT_EQ(cmds[8].path, "dump.txt");

  // A # opens a comment only as the first non-blank character of a line. This last line also has
  // no newline, yet still counts.
  EXPECT_EQ(cmds[9].bytes, "#not a comment");
  EXPECT_EQ(cmds[9].line, 13);
}

// Each accepted number must come back unchanged; other numbers, such as 4 and 13, are refused in
// the table below.
TEST(Script, ModesAreTheAdaptersModes) {
  for (int mode : {0, 1, 2, 3, 7, 19}) {
    std::vector<ScriptCommand> cmds;
    std::string error;
    ASSERT_TRUE(ParseScript("mode " + std::to_string(mode) + "\n", cmds, error)) << error;
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].mode, mode);
  }
}

struct BadLine {
  const char* script;
  const char* message;  // the error, line number first
};

TEST(Script, RefusesBadLinesWithTheirNumber) {
  // Mode numbers must be spelled exactly, so 03 and +3 fail although their value is 3. 4294967299
  // is 2^32 + 3, which would pass as mode 3 if it were cut to 32 bits. The euro sign is three
  // UTF-8 bytes, and the message must quote all of them as one character.
  const BadLine cases[] = {
      {"wait 1\nsleep 2\n", "line 2: unknown command \"sleep\""},
      {"key esc f13\n", "line 1: unknown key name \"f13\""},
      {"# x\n\nkey\n", "line 3: key needs at least one key"},
      {"wait\n", "line 1: wait takes one number of seconds"},
      {"wait -1\n", "line 1: wait takes one number of seconds"},
      {"wait 1s\n", "line 1: wait takes one number of seconds"},
      {"wait 1 2\n", "line 1: wait takes one number of seconds"},
      {"mode 13\n", "line 1: mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"13\""},
      {"mode 4\n", "line 1: mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"4\""},
      {"mode 03\n", "line 1: mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"03\""},
      {"mode +3\n", "line 1: mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"+3\""},
      {"mode -3\n", "line 1: mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"-3\""},
      {"mode 3x\n", "line 1: mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"3x\""},
      {"mode 4294967299\n",
       "line 1: mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"4294967299\""},
      {"mode 19 soon\n", "line 1: bad timeout \"soon\""},
      {"mode\n", "line 1: mode takes a mode number and a timeout"},
      {"quiet\n", "line 1: quiet takes a number of seconds and a timeout"},
      {"quiet 1 x\n", "line 1: bad timeout \"x\""},
      {"shot\n", "line 1: shot needs a file name"},
      {"shot a.bmp\n", "line 1: shot saves PNG files: the name must end in .png"},
      {"text\n", "line 1: text needs a file name"},
      {"type\n", "line 1: type needs text"},
      {"type \xE2\x82\xAC\n", "line 1: character \"\xE2\x82\xAC\" is not in CP437"},
      {"Wait 1\n", "line 1: unknown command \"Wait\""},
  };
  for (const BadLine& c : cases) {
    std::vector<ScriptCommand> cmds;
    std::string error;
    EXPECT_FALSE(ParseScript(c.script, cmds, error)) << c.script;
    // The whole message is compared, so rewording an error in the parser means changing this table
    // too.
    EXPECT_EQ(error, c.message) << c.script;
  }
}

TEST(Script, MissingFileIsNamed) {
  std::vector<ScriptCommand> cmds;
  std::string error;
  EXPECT_FALSE(vgaterm::LoadScript("/nonexistent/run.script", cmds, error));
  // The text after the path is the system's own wording for a file that doesn't exist.
  EXPECT_EQ(error, "/nonexistent/run.script: No such file or directory");
}

}  // namespace
