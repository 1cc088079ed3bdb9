// The console stream in the browser: the program's writes go to the page's PC (web/host), which
// takes them through its console driver paced to the refreshes. Like a pty, it holds a little
// ahead of what it has interpreted; a write waits (the program's stack unwound meanwhile)
// while that is full. There is no terminal and so no terminal mode.
#include "platform/system/console.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>

// 0 once the console has taken the bytes, or -code when it is gone.
EM_JS(int, web_console_write, (const char* data, int n), {
  return Asyncify.handleSleep(wakeUp => {
    Module.proc.consoleWrite(HEAPU8.slice(data, data + n), wakeUp);
  });
});

namespace sys {

void OpenConsole() {}

int WriteConsole(const char* data, std::size_t n) {
  while (n > 0) {
    const int piece = static_cast<int>(std::min<std::size_t>(n, 1 << 20));
    if (web_console_write(data, piece) != 0) return EIO;
    data += piece;
    n -= static_cast<std::size_t>(piece);
  }
  return 0;
}

void TakeTerminal(bool) {}
void TerminalRaw() {}
void RestoreTerminal() {}
void RestoreTerminalWhenKilled() {}

}  // namespace sys
