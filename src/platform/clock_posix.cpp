/*
 * Shifts UTC file times by the local offset in force at that moment; the current time is the
 * system clock passed through the same conversion.
 */
#include <time.h>

#include "platform/clock.h"

namespace idscout {

namespace {

constexpr int64_t kUnixEpochAsFiletime = 116444736000000000LL;  // 1970-01-01 in 100 ns units since 1601

}  // namespace

int64_t filetime_to_local(int64_t utc_filetime) {
  time_t seconds = static_cast<time_t>((utc_filetime - kUnixEpochAsFiletime) / 10000000);
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) return utc_filetime;
  // tm_gmtoff counts seconds east of UTC: at UTC+3, 10800 adds 108000000000 units.
  return utc_filetime + static_cast<int64_t>(local.tm_gmtoff) * 10000000;
}

int64_t current_local_filetime() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t utc = kUnixEpochAsFiletime + static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
  return filetime_to_local(utc);
}

}  // namespace idscout
