// The zone is the system's: it is only looked at, at a winter and a summer date.
#include <windows.h>

#include "support/utc_time_zone.h"

namespace idscout::testing {

namespace {

bool local_equals_utc(ULONGLONG filetime) {
  FILETIME utc{static_cast<DWORD>(filetime), static_cast<DWORD>(filetime >> 32)};
  FILETIME local{};
  return ::FileTimeToLocalFileTime(&utc, &local) && local.dwLowDateTime == utc.dwLowDateTime &&
         local.dwHighDateTime == utc.dwHighDateTime;
}

}  // namespace

utc_time_zone::utc_time_zone() {
  // 2024-01-15 and 2024-07-15, 12:00 UTC.
  in_effect_ = local_equals_utc(133497936000000000ULL) && local_equals_utc(133655184000000000ULL);
}

utc_time_zone::~utc_time_zone() = default;

}  // namespace idscout::testing
