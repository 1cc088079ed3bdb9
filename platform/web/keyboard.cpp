// The keyboard in the browser: the keys the page's PC holds for the program (its backlog, fed
// from the page's key events through the one key table), and Ctrl-Break, which the page's host
// sets on the program running now, as vgaterm signals the pty's foreground program. A wait
// unwinds the program's stack until a key, the time out or Ctrl-Break.
#include "platform/system/keyboard.h"

#include <emscripten.h>

// 0 a key is there, 1 the time is out, 2 Ctrl-Break came.
EM_JS(int, web_wait_keyboard, (int timeout_ms), {
  return Asyncify.handleSleep(wakeUp => { Module.proc.waitKeyboard(timeout_ms, wakeUp); });
});
EM_JS(int, web_read_keyboard, (char* data, int n), { return Module.proc.readKeyboard(data, n); });
EM_JS(void, web_drain_keyboard, (), { Module.proc.drainKeyboard(); });
EM_JS(int, web_break_pending, (), { return Module.proc.breakPending ? 1 : 0; });
EM_JS(void, web_set_break, (), { Module.proc.breakPending = true; });

namespace sys {

void CatchBreak() {}

bool BreakPending() { return web_break_pending() != 0; }

void SetBreak() { web_set_break(); }

KeyboardWait WaitKeyboard(int timeout_ms) {
  switch (web_wait_keyboard(timeout_ms)) {
    case 0: return KeyboardWait::kReady;
    case 1: return KeyboardWait::kTimeout;
    default: return KeyboardWait::kInterrupted;
  }
}

long ReadKeyboard(char* data, std::size_t n) {
  const int got = web_read_keyboard(data, static_cast<int>(n));
  return got > 0 ? got : -1;  // the page's keyboard never ends
}

void DrainKeyboard() { web_drain_keyboard(); }

}  // namespace sys
