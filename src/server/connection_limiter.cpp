#include "server/connection_limiter.h"

#include <algorithm>

namespace idscout {

connection_limiter& connection_limiter::shared() {
  static connection_limiter limiter;
  return limiter;
}

void connection_limiter::acquire(const std::string& server) {
  std::unique_lock<std::mutex> lock(mutex_);
  server_state& state = servers_[server];
  released_.wait(lock, [&] { return state.bound == 0 || state.open < state.bound; });
  ++state.open;
}

void connection_limiter::release(const std::string& server) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    server_state& state = servers_[server];
    state.open = std::max(state.open - 1, 0);
  }
  released_.notify_all();
}

void connection_limiter::narrow(const std::string& server) {
  std::lock_guard<std::mutex> lock(mutex_);
  server_state& state = servers_[server];
  const int held = std::max(state.open, 1);
  state.bound = state.bound == 0 ? held : std::min(state.bound, held);
}

int connection_limiter::bound(const std::string& server) {
  std::lock_guard<std::mutex> lock(mutex_);
  return servers_[server].bound;
}

}  // namespace idscout
