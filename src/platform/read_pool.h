#pragma once

#include <cstddef>
#include <functional>

namespace idscout {

// Reads in flight at once for one caller: the caller's own thread and the
// threads of a pool shared by the whole process. A file server answers
// several requests at a time, so reads that wait on it together cost about
// one round trip instead of one each; eight keep a LAN's latency hidden
// behind its bandwidth for reads of tens of kilobytes and up.
inline constexpr size_t kReadsInFlight = 8;

// Runs `task(0)` … `task(count − 1)`, up to kReadsInFlight of them at once:
// on the calling thread and on the threads of a pool that is started on first
// use and lives as long as the process. Returns when every task has ended;
// then rethrows the first exception a task raised, if any (the other tasks
// still run). A count of 0 or 1 runs on the calling thread alone. Safe to call
// from several threads at once; `task` must be safe to run on several threads.
void run_together(size_t count, const std::function<void(size_t)>& task);

}  // namespace idscout
