#include "platform/read_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace idscout {

namespace {

// The tasks of one call of run_together. Every field but `task` is guarded by
// the pool's mutex; a task is claimed under it, so the batch is never touched
// once its caller has seen every task end.
struct batch {
  const std::function<void(size_t)>* task = nullptr;
  size_t count = 0;
  size_t next = 0;      // the first task not yet claimed
  size_t finished = 0;  // tasks ended
  std::exception_ptr error;
  std::condition_variable done;
};

// The threads that run the tasks of every batch, shared by the process.
class read_pool {
 public:
  // Runs every task of `b`, on the calling thread and the pool's, and returns
  // when all have ended (their first exception kept in `b.error`).
  void run(batch& b) {
    std::unique_lock lock(mutex_);
    queue_.push_back(&b);
    // The caller runs one task; idle threads take the others, and threads
    // are started for those left, up to the bound.
    const size_t others = b.count - 1;
    while (idle_ < others && started_ + 1 < kReadsInFlight) {
      try {
        std::thread([this] { work(); }).detach();
      } catch (const std::system_error&) {
        break;  // the system gives no more threads: those there (and the caller) run the tasks
      }
      ++started_;
      ++idle_;  // it takes work as soon as it runs
    }
    for (size_t i = 0; i < std::min(others, idle_); ++i) waiting_.notify_one();
    // The caller takes its share of the tasks, then waits for the rest.
    for (size_t i; (i = claim(b)) < b.count;) run_one(b, i, lock);
    b.done.wait(lock, [&] { return b.finished == b.count; });
  }

 private:
  // The next task of `b`, or b.count when all are claimed (then `b` leaves the
  // queue). Called with the mutex held.
  size_t claim(batch& b) {
    if (b.next < b.count) return b.next++;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (*it == &b) {
        queue_.erase(it);
        break;
      }
    }
    return b.count;
  }

  // Runs task `i` of `b` with the mutex released, keeping the batch's first
  // exception; called and returning with `lock` held.
  void run_one(batch& b, size_t i, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::exception_ptr error;
    try {
      (*b.task)(i);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !b.error) b.error = error;
    if (++b.finished == b.count) b.done.notify_all();
  }

  // A pool thread's life: it takes the tasks of the queued batches, one at a
  // time, for as long as the process lives.
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      waiting_.wait(lock, [&] { return !queue_.empty(); });
      batch& b = *queue_.front();
      const size_t i = claim(b);
      if (i < b.count) {
        --idle_;
        run_one(b, i, lock);
        ++idle_;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable waiting_;
  std::deque<batch*> queue_;
  size_t started_ = 0;  // threads of the pool
  size_t idle_ = 0;     // of them, those not running a task
};

}  // namespace

void run_together(size_t count, const std::function<void(size_t)>& task) {
  if (count <= 1) {
    if (count == 1) task(0);
    return;
  }
  // The pool lives as long as the process: its threads wait for work until
  // the process ends, and are never joined.
  static read_pool* const pool = new read_pool();
  batch b;
  b.task = &task;
  b.count = count;
  pool->run(b);
  if (b.error) std::rethrow_exception(b.error);
}

}  // namespace idscout
