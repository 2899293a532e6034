#include "scan/ordered_runner.h"

namespace idscout::scan {

ordered_runner::ordered_runner(size_t threads, memory_budget& budget) : budget_(budget) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

ordered_runner::~ordered_runner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ordered_runner::submit(std::function<scan_record()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.emplace_back(submitted_++, std::move(job));
  }
  work_ready_.notify_one();
}

std::optional<scan_record> ordered_runner::take(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ == submitted_) return std::nullopt;
  if (!record_ready_.wait_for(lock, wait, [this] { return done_.count(taken_) != 0; })) return std::nullopt;
  auto found = done_.find(taken_);
  scan_record record = std::move(found->second);
  done_.erase(found);
  ++taken_;
  return record;
}

size_t ordered_runner::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(submitted_ - taken_);
}

void ordered_runner::drop_queued() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
}

void ordered_runner::work() {
  for (;;) {
    std::pair<uint64_t, std::function<scan_record()>> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    scan_record record;
    {
      budget_job budgeted(&budget_, job.first);
      record = job.second();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.emplace(job.first, std::move(record));
    }
    record_ready_.notify_all();
  }
}

}  // namespace idscout::scan
