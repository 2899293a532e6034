#include "platform/memory_budget.h"

#include <algorithm>
#include <string>

#include "platform/fault.h"

namespace idscout {

namespace {

// The job whose reservations the calling thread makes, if any.
thread_local budget_job* current_job = nullptr;

std::u16string mebibytes(uint64_t bytes) {
  const std::string digits = std::to_string(bytes >> 20);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

memory_budget::memory_budget(uint64_t bytes)
    : bytes_(std::max(bytes, kLeastBytes)), ceiling_(bytes_ - bytes_ / 4) {}

uint64_t memory_budget::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

uint64_t memory_budget::peak() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

void memory_budget::take(job_state& job, uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (bytes > ceiling_ - job.held) {
    throw fault(u"Превышен бюджет памяти: одно задание может занять не больше " + mebibytes(ceiling_) + u" МиБ");
  }
  job.waiting = true;
  for (;;) {
    if (lead_ == nullptr) choose_lead();
    if (lead_ == &job) break;
    if (others_held_ + bytes <= bytes_ - ceiling_) {
      others_held_ += bytes;
      break;
    }
    changed_.wait(lock);
  }
  job.waiting = false;
  job.held += bytes;
  held_ += bytes;
  peak_ = std::max(peak_, held_);
}

void memory_budget::give_back(job_state& job, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.held -= bytes;
    held_ -= bytes;
    if (lead_ != &job) {
      others_held_ -= bytes;
    } else if (job.held == 0) {
      lead_ = nullptr;
      choose_lead();
    }
  }
  changed_.notify_all();
}

void memory_budget::enter(job_state& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(&job);
}

void memory_budget::leave(job_state& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(jobs_, &job);
    if (lead_ == &job) {
      lead_ = nullptr;
      choose_lead();
    }
  }
  changed_.notify_all();
}

void memory_budget::choose_lead() {
  for (job_state* job : jobs_) {
    if ((job->held != 0 || job->waiting) && (lead_ == nullptr || job->ordinal < lead_->ordinal)) lead_ = job;
  }
  if (lead_ != nullptr) others_held_ -= lead_->held;
}

budget_job::budget_job(memory_budget* budget, uint64_t ordinal) : budget_(budget), outer_(current_job) {
  state_.ordinal = ordinal;
  if (budget_ != nullptr) budget_->enter(state_);
  current_job = this;
}

budget_job::~budget_job() {
  if (budget_ != nullptr) budget_->leave(state_);
  current_job = outer_;
}

memory_reservation::memory_reservation() {
  if (current_job == nullptr || current_job->budget_ == nullptr) return;
  budget_ = current_job->budget_;
  job_ = &current_job->state_;
}

memory_reservation::~memory_reservation() { shrink_to(0); }

memory_reservation::memory_reservation(memory_reservation&& other) noexcept
    : budget_(other.budget_), job_(other.job_), bytes_(other.bytes_) {
  other.bytes_ = 0;
}

memory_reservation& memory_reservation::operator=(memory_reservation&& other) noexcept {
  if (this != &other) {
    shrink_to(0);
    budget_ = other.budget_;
    job_ = other.job_;
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

void memory_reservation::grow_to(uint64_t bytes) {
  if (bytes <= bytes_) return;
  if (budget_ != nullptr) budget_->take(*job_, bytes - bytes_);
  bytes_ = bytes;
}

void memory_reservation::shrink_to(uint64_t bytes) {
  if (bytes >= bytes_) return;
  if (budget_ != nullptr) budget_->give_back(*job_, bytes_ - bytes);
  bytes_ = bytes;
}

}  // namespace idscout
