#pragma once

#include <utility>
#include <vector>

#include "platform/failure.h"

namespace idscout {

// How much a failure met reading a database weighs: one of the file, its
// catalogue or the table CONFIG decides what the base holds; one of another
// table only adds to what is known of the base.
enum class failure_weight { deciding, incidental };

// A failure and its weight.
struct weighed_failure {
  failure met;
  failure_weight weight;
};

// The failures a read of a database met and went on after, in the order met,
// each with its weight.
class weighed_failures {
 public:
  // Adds one failure.
  void add(failure met, failure_weight weight) { list_.push_back({std::move(met), weight}); }
  // Adds every failure of `met`, in order, with `weight`, leaving `met` empty.
  void add(failures&& met, failure_weight weight) {
    for (failure& one : met.take()) list_.push_back({std::move(one), weight});
  }
  // Moves every failure of `later` after this list's own.
  void append(weighed_failures&& later) {
    for (weighed_failure& one : later.list_) list_.push_back(std::move(one));
    later.list_.clear();
  }

  bool empty() const noexcept { return list_.empty(); }
  const std::vector<weighed_failure>& all() const noexcept { return list_; }
  // Gives the list away, leaving this one empty.
  weighed_failures take() { return std::exchange(*this, {}); }

 private:
  std::vector<weighed_failure> list_;
};

}  // namespace idscout
