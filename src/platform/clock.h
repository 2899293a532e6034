#pragma once

#include <cstdint>

namespace idscout {

// The current time as a local file time: 100-nanosecond units since
// 1601-01-01, shifted by the local time zone's offset.
int64_t current_local_filetime();

// Converts a file time (UTC) to local file time.
int64_t filetime_to_local(int64_t utc_filetime);

}  // namespace idscout
