/*
 * Blocks in WSAPoll on one socket until it is ready, the call fails or the deadline passes; a zero
 * return is a timeout and leads to another pass.
 */
#include <winsock2.h>

#include <algorithm>
#include <climits>

#include "server/socket_wait.h"

namespace idscout {

bool wait_for_socket(int socket, socket_readiness readiness,
                     std::optional<std::chrono::steady_clock::time_point> deadline) {
  WSAPOLLFD watched{};
  watched.fd = static_cast<SOCKET>(socket);
  watched.events = readiness == socket_readiness::writable ? POLLWRNORM : POLLRDNORM;
  for (;;) {
    INT wait = -1;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      // The timeout is an INT of milliseconds, so a deadline further off than INT_MAX ms (about
      // 24.8 days) is waited for in several passes.
      wait = static_cast<INT>(std::min<long long>(left, INT_MAX));
    }
    const int ready = ::WSAPoll(&watched, 1, wait);
    if (ready != 0) return true;  // ready, or a failure the caller's next step reports
  }
}

}  // namespace idscout
