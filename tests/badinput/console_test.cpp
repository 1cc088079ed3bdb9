// Bad input through the real programs: what bytes from a pack can do to the console.
#include "tests/badinput/badinput.h"

namespace {

using namespace badinput;

// Under AddressSanitizer freed memory stays resident a while (its quarantine): no measure there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

// make_pack.py's art menu picture is colour 1, (40, 200, 40), shown through the 6-bit DAC.
constexpr std::uint32_t kArtMenuColour = 0x28CB28;

// Art that writes the private graphics commands as a program would, but without the console's
// key (it cannot know it): each is text, all of it (ESC as its glyph), nothing after it is
// swallowed, and the art menu's picture shows when the viewer is left. A guess at the key shows
// whole whatever part of it the session's key shares.
TEST_F(BadInput, ArtWithForgedGraphicsCommandsShowsThemAsText) {
  std::string art;
  art += "swallow \x1b_W0;999999999:\r\n";  // would take the next gigabyte as pixels
  for (int i = 0; i < 15; ++i) art += "\x1b_V:";  // would each wait for a refresh
  art += "\r\n";
  art += "palette \x1b_P0;256:\x3f\x3f\x3f\r\n";
  art += "start \x1b_S:\r\n";
  art += "guessed \x1b_0123456789abcdefW0;64000:\r\n";
  for (int n = 6; n <= 30; ++n) art += "line " + std::to_string(n) + "\r\n";
  WriteFile(P("ansi/thistle.ans"), art);

  std::string script = kToMainMenu;
  script += kToArtWindow + Dump("art.txt");
  script += "key esc\nmode 19\nquiet 1\nshot " + O("menu.png") + "\n";
  script += "key 3\nquiet 1\n";
  script += kEnd;
  ASSERT_EQ(Run(script), 0) << Err();

  const std::vector<std::string> rows = Rows("art.txt");
  const std::string esc = "\u2190";  // ESC's glyph, as the text dump writes it
  EXPECT_EQ(rows[0], "swallow " + esc + "_W0;999999999:");
  std::string vs;
  for (int i = 0; i < 15; ++i) vs += esc + "_V:";
  EXPECT_EQ(rows[1], vs);
  EXPECT_EQ(rows[2], "palette " + esc + "_P0;256:???");
  EXPECT_EQ(rows[3], "start " + esc + "_S:");
  EXPECT_EQ(rows[4], "guessed " + esc + "_0123456789abcdefW0;64000:");
  EXPECT_EQ(rows[5], "line 6");
  EXPECT_EQ(rows[22], "line 23") << "the window's last line";

  support::Image shot;
  ASSERT_TRUE(support::ReadPng(O("menu.png"), shot));
  ASSERT_EQ(shot.width, 320);
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; x += 11) {
      ASSERT_EQ(shot.Rgb(x, y), kArtMenuColour) << "pixel " << x << "," << y;
    }
  }
  ExpectPackWhole();
}

// The console answers an art file's ESC[6n into the keyboard, as DOS's ANSI driver does: the
// answer ESC [ 3 ; 5 R, twice, is Esc (the viewer ends), 3 (back from the art menu), 5 (the
// closing pictures), R, and Esc (they end): the menu goes as those keys take it, and the pack
// is as it was.
TEST_F(BadInput, ArtThatAsksForTheCursorTypesItsAnswerIntoTheMenu) {
  WriteFile(P("ansi/thistle.ans"), "\x1b[3;5H\x1b[6n\x1b[6nasks\r\nline 2\r\n");
  std::string script = kToMainMenu;
  script += kToArtWindow;
  ASSERT_EQ(Run(script), 0) << Err();
  EXPECT_EQ(ReadFile(P("ansi/thistle.ans")), "\x1b[3;5H\x1b[6n\x1b[6nasks\r\nline 2\r\n");
  ExpectPackWhole();
}

// Art that asks for the cursor again and again: each answer's Esc leaves the viewer and its 1
// shows the art again, which asks again, so answers fill the keyboard far faster than the menu
// reads them. Ctrl-Break waits behind none of them: it ends the menu at its next read.
TEST_F(BadInput, CtrlBreakEndsTheMenuThroughAFloodOfAnswers) {
  std::string art;
  for (int line = 1; line <= 30; ++line) {
    art += "\x1b[1;1H";
    for (int i = 0; i < 60; ++i) art += "\x1b[6n";
    art += "line " + std::to_string(line) + "\r\n";
  }
  WriteFile(P("ansi/thistle.ans"), art);
  // Paced, as the window and the terminal are.
  std::string script = kToMainMenu;
  script += "key 1\nquiet 1\nkey 1\nwait 3\n" + Dump("flooded.txt") + "wait 5\nkey ctrl-break\n";
  RunOptions o;
  o.options = {"--pace"};
  support::Process vgaterm(Vgaterm(script, o));
  ASSERT_TRUE(WaitUntil([&] { return Exists(O("flooded.txt")); }, 20000)) << Err();
  const pid_t galvero = FindBelow(vgaterm.pid(), "galvero");
  ASSERT_NE(galvero, 0);
  // Held still while it is the program running, not the interpreter it runs for the art's
  // commands, until the Ctrl-Break comes.
  ASSERT_TRUE(support::StopInFront(galvero, 4000));
  const bool signalled = WaitUntil([&] { return support::SignalPending(galvero, SIGINT); }, 10000);
  ::kill(galvero, SIGCONT);
  ASSERT_TRUE(signalled) << "no SIGINT for galvero";
  EXPECT_EQ(vgaterm.Wait(30000).exit_code, 255) << Err();
  EXPECT_TRUE(AnyRowStartsWith("last.txt", "^C")) << ReadFile(O("last.txt"));
}

// A program that asks for the cursor without end and never reads: the answers waiting for it
// stay within vgaterm's input bound, and vgaterm small.
TEST_F(BadInput, ProgramThatAsksForTheCursorAndNeverReadsKeepsVgatermSmall) {
  // 100 MB of requests: 160 MB of answers, were they all kept. Under the sanitizers, which
  // measure no memory, a tenth is enough to go past the bound and takes their slower console
  // no longer than the run's time.
  const std::string bytes = kMeasuresMemory ? "100000000" : "10000000";
  const std::string program = "yes \"$(printf '\\033[6n')\" | head -c " + bytes + "; printf done";
  support::Process vgaterm(Vgaterm("", {}, {"/bin/sh", "-c", program}));
  const support::Result& r = vgaterm.Wait(60000);
  EXPECT_EQ(r.exit_code, 0) << Err();
  EXPECT_EQ(Rows("last.txt")[24], "done");
  RecordProperty("vgaterm_max_rss_kb", std::to_string(r.max_rss_kb));
  if (kMeasuresMemory) {
    EXPECT_LT(r.max_rss_kb, 64 * 1024) << "vgaterm's peak resident memory, KB";
  }
}

}  // namespace
