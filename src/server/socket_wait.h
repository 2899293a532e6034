#pragma once

#include <chrono>
#include <optional>

namespace idscout {

// Which readiness of a socket a wait is for.
enum class socket_readiness { readable, writable };

// Waits until `socket` (a descriptor of the system's own, as the client
// library hands it out) is ready as asked, or until `deadline` when one is
// given; false when the deadline came first. A failure of the wait itself
// counts as ready, so that the caller's next read or write reports it.
bool wait_for_socket(int socket, socket_readiness readiness,
                     std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace idscout
