// The clock on POSIX: the real-time clock in the local time zone.
#include "platform/system/clock.h"

#include <ctime>

namespace sys {

LocalTime Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  ::localtime_r(&ts.tv_sec, &local);
  LocalTime t;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

}  // namespace sys
