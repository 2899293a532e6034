#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace idscout {

// The bytes that the jobs of one run hold at once (inflated contents, stored
// records read or fetched whole), bounded together by one figure. Each job is
// a thread's work numbered by the run (its ordinal, the order of its
// record); its reservations (memory_reservation) take bytes from the budget as
// its buffers grow and give them back as they are freed.
//
// How the bytes are shared, so that jobs never wait on each other for ever:
// - One job at a time is the lead: the job with the lowest ordinal among
//   those that hold bytes or wait for some, chosen when there is no lead, and
//   the lead while it holds any. It may hold up to job_ceiling() (three
//   quarters of the budget) and never waits.
// - The other jobs together hold at most the rest of the budget (a quarter).
//   A job whose bytes would take them past it waits until they fit or it
//   becomes the lead. So the lead always finishes, gives its bytes back, and
//   the next lead is one of the jobs waiting.
// - A job whose own bytes would pass job_ceiling() is refused at once
//   (`fault`), whatever the other jobs hold: a record too large for the budget
//   alone is reported, the same at any number of jobs.
// A job must not wait on another job (for anything but this budget) while it
// holds bytes of it. Thread-safe.
class memory_budget {
 public:
  // The budget of a run that names none: 1.5 GiB, which a 2-core machine and
  // the 32-bit Windows program's 2 GiB of address space can both give, and
  // whose lead's share (1152 MiB) holds a content at the 1 GiB limit of
  // inflation.
  static constexpr uint64_t kDefaultBytes = uint64_t{3} << 29;
  // The smallest budget a run may name.
  static constexpr uint64_t kLeastBytes = uint64_t{16} << 20;

  explicit memory_budget(uint64_t bytes);
  memory_budget(const memory_budget&) = delete;
  memory_budget& operator=(const memory_budget&) = delete;

  uint64_t bytes() const { return bytes_; }
  // The most one job may hold: three quarters of the budget.
  uint64_t job_ceiling() const { return ceiling_; }
  // The bytes held now by all jobs, and the most they have held at once (for
  // tests and measurements).
  uint64_t held() const;
  uint64_t peak() const;

 private:
  friend class budget_job;
  friend class memory_reservation;

  struct job_state {
    uint64_t ordinal = 0;
    uint64_t held = 0;
    bool waiting = false;
  };

  // Takes `bytes` more for `job`, waiting as the contract above says; raises
  // `fault` when the job's bytes would pass the ceiling.
  void take(job_state& job, uint64_t bytes);
  // Gives `bytes` of `job`'s back.
  void give_back(job_state& job, uint64_t bytes);
  void enter(job_state& job);
  void leave(job_state& job);
  // Chooses the lead when there is none: the lowest ordinal holding or waiting.
  void choose_lead();

  const uint64_t bytes_;
  const uint64_t ceiling_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<job_state*> jobs_;
  job_state* lead_ = nullptr;
  uint64_t others_held_ = 0;  // by the jobs but the lead
  uint64_t held_ = 0;
  uint64_t peak_ = 0;
};

// Makes the reservations created on the calling thread, while it lives, take
// their bytes from `budget` as the job `ordinal` (lower ordinals are served
// first). With a null budget it does nothing, and reservations are free. The
// job's reservations must be destroyed before it, on any thread.
class budget_job {
 public:
  budget_job(memory_budget* budget, uint64_t ordinal);
  ~budget_job();
  budget_job(const budget_job&) = delete;
  budget_job& operator=(const budget_job&) = delete;

 private:
  friend class memory_reservation;

  memory_budget* budget_;
  memory_budget::job_state state_;
  budget_job* outer_;
};

// Bytes of a buffer held against the budget of the job whose thread created
// the reservation (none, and free, outside a job). Given back when it is
// destroyed or shrunk. Movable, not copyable; one thread at a time.
class memory_reservation {
 public:
  memory_reservation();
  ~memory_reservation();
  memory_reservation(memory_reservation&& other) noexcept;
  memory_reservation& operator=(memory_reservation&& other) noexcept;
  memory_reservation(const memory_reservation&) = delete;
  memory_reservation& operator=(const memory_reservation&) = delete;

  // Holds `bytes` in all, waiting for them when they are more than it holds
  // (see memory_budget). Raises `fault` when the job cannot hold them under
  // the budget; what it held stays held.
  void grow_to(uint64_t bytes);
  // Holds `bytes` in all when they are fewer than it holds.
  void shrink_to(uint64_t bytes);
  uint64_t bytes() const { return bytes_; }

 private:
  memory_budget* budget_ = nullptr;
  memory_budget::job_state* job_ = nullptr;
  uint64_t bytes_ = 0;
};

}  // namespace idscout
