// The system layer's clock: the local time of day.
#pragma once

namespace sys {

struct LocalTime {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
LocalTime Now();

}  // namespace sys
