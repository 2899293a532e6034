#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace idscout {

// How many connections the process holds to each database server at once:
// no bound until a server refuses one of them for want of free connection
// slots, then no more than the process held there when it refused (at least
// one), so that the jobs of a scan take turns within what the server
// accepts rather than failing. A server is named by a key of the caller's
// (its hosts and ports). Process-wide and thread-safe.
class connection_limiter {
 public:
  // The limiter shared by every connection of the process.
  static connection_limiter& shared();

  // Waits until a connection to `server` may be opened and counts it as
  // open; every acquire is matched by one release.
  void acquire(const std::string& server);
  // Counts a connection to `server` as closed (or never opened).
  void release(const std::string& server);
  // Called when `server` refused a connection for want of free slots: its
  // bound becomes the connections held there now, at least one.
  void narrow(const std::string& server);
  // The bound on `server`'s connections; 0 while there is none.
  int bound(const std::string& server);

 private:
  struct server_state {
    int open = 0;
    int bound = 0;  // 0: none
  };
  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, server_state> servers_;
};

}  // namespace idscout
