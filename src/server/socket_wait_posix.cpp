/*
 * Blocks in poll on one socket until it is ready or the deadline passes, going round again when a
 * signal or a timeout ends the call early.
 */
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "server/socket_wait.h"

namespace idscout {

bool wait_for_socket(int socket, socket_readiness readiness,
                     std::optional<std::chrono::steady_clock::time_point> deadline) {
  pollfd watched{socket, static_cast<short>(readiness == socket_readiness::writable ? POLLOUT : POLLIN), 0};
  for (;;) {
    int wait = -1;
    if (deadline) {
      // Measured anew on each pass, so interruptions do not lengthen the wait. The cast drops
      // fractions: 0.9 ms left becomes 0 and counts as passed.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    const int ready = ::poll(&watched, 1, wait);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;
  }
}

}  // namespace idscout
