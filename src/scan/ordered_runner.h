#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/memory_budget.h"
#include "scan/scan_record.h"

namespace idscout::scan {

// Runs jobs on a fixed number of threads and hands their records back in the
// order the jobs were submitted, whatever order they finish in. It holds only
// the jobs submitted and not yet taken back, so the caller bounds its memory by
// taking records before submitting more (see `pending`). Each job runs as a
// job of the memory budget, its submission number its
// ordinal, so the oldest job is served first.
class ordered_runner {
 public:
  // Starts `threads` worker threads (at least one). `budget` must outlive
  // the runner.
  ordered_runner(size_t threads, memory_budget& budget);
  // Finishes the jobs still queued and joins the threads.
  ~ordered_runner();
  ordered_runner(const ordered_runner&) = delete;
  ordered_runner& operator=(const ordered_runner&) = delete;

  // Queues a job; it must not throw.
  void submit(std::function<scan_record()> job);

  // The record of the oldest job not yet taken, once it is done; empty when it
  // is not done within `wait` or when no job is pending.
  std::optional<scan_record> take(std::chrono::milliseconds wait);

  // Jobs submitted and not yet taken back.
  size_t pending() const;

  // Drops the jobs not yet begun, for a run that ends early: the destructor
  // then waits only for the jobs running. Nothing is to be submitted or
  // taken afterwards.
  void drop_queued();

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable record_ready_;
  std::deque<std::pair<uint64_t, std::function<scan_record()>>> queue_;
  std::map<uint64_t, scan_record> done_;
  uint64_t submitted_ = 0;
  uint64_t taken_ = 0;
  bool stopping_ = false;
  memory_budget& budget_;
  std::vector<std::thread> threads_;
};

}  // namespace idscout::scan
