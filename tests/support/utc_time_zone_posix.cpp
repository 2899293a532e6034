// The process's zone comes from the TZ variable.
#include <stdlib.h>
#include <time.h>

#include "support/utc_time_zone.h"

namespace idscout::testing {

utc_time_zone::utc_time_zone() {
  if (const char* zone = ::getenv("TZ"); zone != nullptr) {
    had_zone_ = true;
    saved_zone_ = zone;
  }
  in_effect_ = ::setenv("TZ", "UTC", 1) == 0;
  ::tzset();
}

utc_time_zone::~utc_time_zone() {
  if (had_zone_) {
    ::setenv("TZ", saved_zone_.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace idscout::testing
