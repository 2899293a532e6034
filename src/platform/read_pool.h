#pragma once

#include <cstddef>
#include <functional>

namespace idscout {

// Reads in flight at once: the caller's own thread and the threads of a pool
// shared by the whole process. A file server answers many requests at a time
// (a share's client keeps up to 64 in flight), so dependent small reads made
// together cost about one round trip for each 64 of them instead of one each:
// a level of 512 page reads on a LAN takes 8 round trips (4 ms at 0.5 ms)
// where its 2 MB take 19 ms on the wire, so the wire, not the waiting, sets
// the pace.
inline constexpr size_t kReadsInFlight = 64;

// Runs `task(0)` … `task(count − 1)`, up to kReadsInFlight of them at once:
// on the calling thread and on the threads of a pool that lives as long as
// the process. The pool starts a thread only when a call has more tasks than
// the pool has idle threads, so a process that reads little from a file
// server starts few. Returns when every task has ended;
// then rethrows the first exception a task raised, if any (the other tasks
// still run). A count of 0 or 1 runs on the calling thread alone. Safe to call
// from several threads at once; `task` must be safe to run on several threads.
void run_together(size_t count, const std::function<void(size_t)>& task);

}  // namespace idscout
