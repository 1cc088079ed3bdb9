// What dmp's two mains share (main.cpp, threads and processes, and the page's one thread,
// web/dmp/main.cpp): the command line, the lines dmp says, its failures, the status screen
// drawn, and the DMP_WAV render.
#pragma once

#include <cstdio>
#include <string>

#include "outside/dmp/options.h"
#include "outside/dmp/status.h"

namespace dmp {

// The console is dmp's from here on (PlatformStart).
void BindConsole();

// Lines on standard error, names in them shown with their controls visible.
void Say(const std::string& lines);

// Clears the status screen, if it is up, for good.
void ClearScreen();

// The one line of a failure, and exit code 1. In a terminal it goes to standard error and stays
// where it is printed; inside vgaterm it is held on the screen (outside::HoldFailureLine), since
// the menu's picture would replace it at once.
[[noreturn]] void Fail(const std::string& name, const std::string& reason);

// Brings the console from `shown` to the screen of `status`.
void Draw(const Status& status, Screen& shown);

// The line that the songs could not be measured.
extern const char kUnmeasured[];

// dmp's main: the command line (usage, --help, --version, the notes), DMP_WAV's render, else
// `play` the module; the exit code.
int Main(int argc, char** argv, void (*play)(const Options& opt));

}  // namespace dmp
