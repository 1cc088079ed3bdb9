// The keyboard as the programs see it (the BIOS keyboard buffer), on the system layer's
// keyboard: the bytes decoded into keys (vgaterm's DOS key stream, or a terminal's sequences),
// a key without a character as 0 and then its scan code, the short wait of an idle key test,
// and the Ctrl-Break rule after every read. Host-neutral.
#include <cstdlib>
#include <string>

#include "platform/filters.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/system/keyboard.h"

namespace platform_internal {

namespace {

std::string g_raw;   // input bytes not yet a whole key
std::string g_keys;  // DOS key bytes decoded and not yet taken (the pending scan code)

// Waits up to `timeout_ms` (-1: for ever) for a keyboard byte; true when one (or the end of
// the input) is there. A Ctrl-Break that comes just before the wait, or during it, applies at
// once.
bool WaitInput(int timeout_ms) {
  for (;;) {
    switch (sys::WaitKeyboard(timeout_ms)) {
      case sys::KeyboardWait::kReady: return true;
      case sys::KeyboardWait::kTimeout: return false;
      case sys::KeyboardWait::kInterrupted: CheckBreak(); break;
    }
  }
}

// One byte from the keyboard, blocking. False at the end of the input.
bool ReadByte(char& c) {
  for (;;) {
    WaitInput(-1);
    const long r = sys::ReadKeyboard(&c, 1);
    if (r == 1) return true;
    if (r < 0) {
      CheckBreak();
      continue;
    }
    return false;
  }
}

std::size_t Decode(std::string_view in, bool more, std::string& keys) {
  return Inside() ? DecodeDosKey(in, more, keys) : machine::DecodeTerminalKey(in, more, keys);
}

// Turns raw bytes into keys; a sequence that stalls is decided after a short wait (a lone ESC,
// or a 0 whose scan code never came).
void DecodeRaw(bool may_wait) {
  while (!g_raw.empty()) {
    std::size_t before = g_keys.size();
    std::size_t used = Decode(g_raw, true, g_keys);
    if (used == 0) {
      char c;
      if (may_wait && WaitInput(Inside() ? 100 : 50) && ReadByte(c)) {
        g_raw += c;
        continue;
      }
      if (!may_wait) return;
      used = Decode(g_raw, false, g_keys);
    }
    g_raw.erase(0, used);
    // A Ctrl-C typed on a terminal that does not raise SIGINT by itself.
    if (!Inside() && std::string_view(g_keys).substr(before) == "\3") sys::SetBreak();
  }
}

// The keyboard is gone (end of input): nothing can ever be typed, so the program ends as if
// Ctrl-Break had been pressed rather than wait for ever.
[[noreturn]] void KeyboardGone() {
  sys::SetBreak();
  CheckBreak();
  std::exit(255);
}

}  // namespace

void ForgetKeys() {
  g_raw.clear();
  g_keys.clear();
}

}  // namespace platform_internal

using namespace platform_internal;

namespace {

// Whether a key is waiting, after a wait of up to `timeout_ms` for one.
bool KeyWaitingWithin(int timeout_ms) {
  if (!g_keys.empty()) return true;
  if (g_raw.empty() && !WaitInput(timeout_ms)) return false;
  if (Inside()) return true;
  // A terminal's sequence becomes a key only when it is whole. Read no further than one key:
  // the rest stays for whoever reads next (a child program, say).
  char c;
  while (g_keys.empty() && WaitInput(0)) {
    if (!ReadByte(c)) return true;  // the end of the input: the read will say so
    g_raw += c;
    DecodeRaw(false);
  }
  CheckBreak();
  return !g_keys.empty() || !g_raw.empty();
}

}  // namespace

bool KeyWaiting() {
  SyncAll();
  if (!g_keys.empty()) return true;
  // Nothing drawn since the last test: wait a little, so an idle menu loop does not spin.
  return KeyWaitingWithin(SentSinceKeyTest() ? 0 : 10);
}

bool AwaitKey(int ms) {
  SyncAll();
  if (!g_keys.empty()) return true;
  SentSinceKeyTest();  // what was drawn is sent: this wait is the one after it
  return KeyWaitingWithin(ms);
}

std::uint8_t ReadKeyCode() {
  SyncAll();
  while (g_keys.empty()) {
    if (g_raw.empty()) {
      char c;
      if (!ReadByte(c)) KeyboardGone();
      g_raw += c;
    }
    DecodeRaw(true);
  }
  auto key = static_cast<std::uint8_t>(g_keys[0]);
  g_keys.erase(0, 1);
  CheckBreak();
  return key;
}
