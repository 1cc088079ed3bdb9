// galvero's globals and procedures: start-up, the main menu and the menu wait, the clock, the
// idle check and slide show, the timed picture sequences. Picture screens and fades are in
// menu/screen/screen.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "menu/screen/screen.h"
#include "platform/shortstring.h"

// ---- Start-up and main menu ----------------------------------------------------------------

extern std::uint8_t MenuRunning;  // 1 during every pass of the main menu, 0 after entry 5

// The program after the platform has started: the picture buffer (runtime error 203 without
// it), the main menu, exit code 0.
[[noreturn]] void GalveroMain();

void MainMenu();

// Waits for a key of `keys` with the picture `screen` on show, dropping other keys and running
// the idle check while none is waiting. Does not touch IdleStart.
std::uint8_t MenuWait(std::string_view screen, std::string_view keys);

// ---- Clock, idle check and slide show ------------------------------------------------------

constexpr double kIdleLimit = 20.0;
constexpr double kSecondsPerDay = 86400.0;

extern double IdleStart;  // ClockSeconds when the current menu began its pass of waiting
extern char SlideStop;    // 'a' while the slide show runs, 'b' once it has seen a key

// Seconds since midnight with hundredths.
double ClockSeconds();

// ClockSeconds() - start, taking a negative difference as a wait across midnight.
double SecondsSince(double start);

void IdleCheck(std::string_view screen);
// How long a menu may wait at rest for a key before IdleCheck may have something to do: up to
// the idle limit (at least 10 ms, at most a second).
int IdleWaitMs();
void SlideShow(std::string_view screen);

// ---- Timed picture sequences ---------------------------------------------------------------

constexpr std::uint8_t kKeyEsc = 27;

// Reads a key into `key` when one is waiting; leaves it unchanged otherwise.
void PollKey(std::uint8_t& key);

// Shows the picture for `limit` seconds or until `key` is ESC, then fades out.
void TimedScreen(std::string_view name, double limit, std::uint8_t& key);

void IntroSequence();
void OutroSequence();

// ---- Entries 1 to 4: art viewer, gallery, music, companion ----------------------------------
// The command runner they all use is in menu/shell/shell.h.

constexpr std::uint16_t kArtLinesMax = 100;

extern ShortString<255> ArtLines[kArtLinesMax + 1];  // lines 1 to 100 of the art file
extern std::uint16_t ArtLineCount;                   // lines read, 1 to 100

void ArtMenu();
void ViewArtFile(std::string_view name);
void LoadArtLines(std::string_view name);
// The scratch file "temp": line 1 and the window below it, or the reset text for top -999.
void WriteArtWindow(std::int16_t top);
void ArtViewer();
void WaitKey(std::uint8_t& key);

void GalleryMenu();
void MusicMenu();
void RunCompanion();
