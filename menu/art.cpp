// Entry 1: the art text viewer. The art is not rendered here: a 23-line window goes to the
// scratch file "temp" and the interpreter's type command copies it to the console, whose ANSI
// driver draws it.
#include <cstdint>

#include "menu/menu.h"
#include "menu/shell/shell.h"
#include "platform/platform.h"

ShortString<255> ArtLines[kArtLinesMax + 1];  // lines 1 to 100; [0] is never used
std::uint16_t ArtLineCount;

namespace {

constexpr std::int16_t kResetTop = -999;
const std::uint8_t kKeyUp = ExtendedCode(Key::kUp);
const std::uint8_t kKeyDown = ExtendedCode(Key::kDown);

// A scratch file that cannot be written in full (a full disk) is deleted before the error ends
// the program, so no half window is left behind in the pack.
void CheckScratch(int code, DosFile& f) {
  if (code == 0) return;
  FileClose(f);
  RunCommand("del temp");
  RunError(code);
}

}  // namespace

void LoadArtLines(std::string_view name) {
  DosFile f;
  Check(FileOpen(f, name, FileMode::kRead));
  std::uint16_t i = 0;
  do {
    i++;
    Check(TextReadLine(f, ArtLines[i]));
    ArtLineCount = i;
  } while (i != kArtLinesMax && !TextEof(f));
  Check(FileClose(f));
}

void WriteArtWindow(std::int16_t top) {
  DosFile f;
  Check(FileOpen(f, "temp", FileMode::kCreate));
  if (top == kResetTop) {
    // Default colours, then the cursor back to the first column.
    CheckScratch(TextWriteLine(f, "\x1b[0m\x1b[255D"), f);
  } else {
    CheckScratch(TextWriteLine(f, ArtLines[1]), f);
    for (int n = top + 2; n <= top + 23; n++) {
      // Short files push the window above line 1; those rows stay empty like the ones below
      // the last line.
      bool exists = n >= 1 && n <= ArtLineCount;
      CheckScratch(TextWriteLine(f, exists ? ArtLines[n].view() : std::string_view()), f);
    }
  }
  CheckScratch(FileClose(f), f);
}

void WaitKey(std::uint8_t& key) {
  // The read itself waits; no idle check, so no slide show starts over the art.
  key = ReadKeyCode();
}

void ArtViewer() {
  std::int16_t top = 0;
  WriteArtWindow(0);
  RunCommand("type temp");
  std::uint8_t c;
  do {
    WaitKey(c);
    if (c == kKeyUp) top--;
    if (c == kKeyDown) top++;
    if (top < 0) top = 0;
    // 25, not the window's 23: the last two lines of a long file are never shown.
    if (top + 25 > ArtLineCount) top = static_cast<std::int16_t>(ArtLineCount - 25);
    if (c == kKeyUp || c == kKeyDown) {
      WriteArtWindow(top);
      RunCommand("type temp");
    }
  } while (c != kKeyEsc);
  WriteArtWindow(kResetTop);
  RunCommand("type temp");
}

void ViewArtFile(std::string_view name) {
  // Without the folder "cd ansi" changes nothing and "cd .." leaves the pack's root: its parent
  // lies outside the root, so the platform writes nothing there.
  RunCommand("cd ansi");
  LoadArtLines(name);
  ArtViewer();
  RunCommand("del temp");
  RunCommand("cd ..");
}

void ArtMenu() {
  std::uint8_t key;
  do {
    IdleStart = ClockSeconds();
    ShowScreen("menufile\\ansi");
    key = MenuWait("menufile\\ansi", "123");
    FadeOut();
    if (key == '1') ViewArtFile("thistle.ans");
    if (key == '2') ViewArtFile("cobble.ans");
  } while (key != '3');
}
