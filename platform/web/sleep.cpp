// A sleep in the browser gives the page its turn: the program's stack is unwound until the time
// is up, rather than spinning (as the C library's sleep does without threads).
#include <emscripten.h>

#include <ctime>

EM_JS(void, web_sleep, (double ms), {
  return Asyncify.handleSleep(wakeUp => { Module.proc.sleep(ms, wakeUp); });
});

extern "C" int nanosleep(const struct timespec* req, struct timespec* rem) {
  if (rem != nullptr) *rem = timespec{};
  if (req == nullptr) return 0;
  web_sleep(static_cast<double>(req->tv_sec) * 1000.0 + static_cast<double>(req->tv_nsec) / 1e6);
  return 0;
}
