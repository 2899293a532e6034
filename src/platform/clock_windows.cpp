/*
 * Lets the system shift file times to local time, splitting each 64-bit value into the two halves
 * of a FILETIME and joining them again.
 */
#include <windows.h>

#include "platform/clock.h"

namespace idscout {

namespace {

FILETIME to_filetime(int64_t value) {
  auto bits = static_cast<uint64_t>(value);
  return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

int64_t from_filetime(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

int64_t filetime_to_local(int64_t utc_filetime) {
  // The system call rejects values with the top bit set, so a negative time is returned unshifted.
  if (utc_filetime < 0) return utc_filetime;
  FILETIME utc = to_filetime(utc_filetime);
  FILETIME local{};
  if (!::FileTimeToLocalFileTime(&utc, &local)) return utc_filetime;
  return from_filetime(local);
}

int64_t current_local_filetime() {
  FILETIME utc{};
  ::GetSystemTimeAsFileTime(&utc);
  return filetime_to_local(from_filetime(utc));
}

}  // namespace idscout
