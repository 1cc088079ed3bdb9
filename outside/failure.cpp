#include "outside/failure.h"

#include "platform/platform.h"
#include "platform/shown.h"

namespace outside {

void HoldFailureLine(std::string_view line) {
  // For the user who started vgaterm, after the screen has moved on; sent first, so that
  // vgaterm has it by the time the line shows.
  ConsoleErrorLine(line);
  Check(ConsoleWrite("\x1b[0m\x1b[2J"));
  Check(ConsoleWriteLine(Shown(line, ShownOn::kConsole)));
  const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(kFailureShown);
  if (AwaitKey(static_cast<int>(shown.count())) && ReadKeyCode() == 0) ReadKeyCode();
  PlatformExit(1);
}

}  // namespace outside
