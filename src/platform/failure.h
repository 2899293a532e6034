#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace idscout {

// One parameter of a failure as its report shows it: "name = value".
struct failure_parameter {
  std::u16string name;
  std::u16string value;

  bool operator==(const failure_parameter&) const = default;
};

// What went wrong, as the report that tells it will read: its Russian text
// and its parameters in order. The layers below the frontend never report:
// they give failures back (alone in a `result`, in order in a `failures`
// list, or inside a `fault` when they cannot go on), and one place of each
// identification turns them into reports.
struct failure {
  std::u16string text;
  std::vector<failure_parameter> parameters;

  failure() = default;
  // A failure with zero or more (name, value) pairs, in the order given.
  template <class... Pairs>
  explicit failure(std::u16string failure_text, const Pairs&... pairs) : text(std::move(failure_text)) {
    static_assert(sizeof...(Pairs) % 2 == 0, "failure takes name/value pairs");
    parameters.reserve(sizeof...(Pairs) / 2);
    append(pairs...);
  }

  bool operator==(const failure&) const = default;

 private:
  void append() {}
  template <class... Rest>
  void append(std::u16string_view name, std::u16string_view value, const Rest&... rest) {
    parameters.push_back({std::u16string(name), std::u16string(value)});
    append(rest...);
  }
};

// The failures a read met and went on after, in the order met. It is part of
// what the read gives back; a caller that wants no reports simply drops it.
class failures {
 public:
  // Adds a failure with zero or more (name, value) pairs.
  template <class... Pairs>
  void add(std::u16string text, const Pairs&... pairs) {
    list_.emplace_back(std::move(text), pairs...);
  }
  void add(failure met) { list_.push_back(std::move(met)); }
  // Moves every failure of `later` after this list's own.
  void append(failures&& later) {
    for (failure& met : later.list_) list_.push_back(std::move(met));
    later.list_.clear();
  }

  bool empty() const noexcept { return list_.empty(); }
  std::size_t size() const noexcept { return list_.size(); }
  const std::vector<failure>& all() const noexcept { return list_; }
  // Gives the list away, leaving this one empty.
  std::vector<failure> take() { return std::exchange(list_, {}); }

 private:
  std::vector<failure> list_;
};

// A value of type T, or the failure that kept it from being had.
template <class T>
class result {
  static_assert(!std::is_same_v<T, failure>, "a result holds a value or a failure, not a failure as value");

 public:
  result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  result(failure met) : held_(std::in_place_index<1>, std::move(met)) {}

  bool has_value() const noexcept { return held_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // The value; only when has_value().
  T& value() & { return std::get<0>(held_); }
  const T& value() const& { return std::get<0>(held_); }
  T&& value() && { return std::get<0>(std::move(held_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure; only when !has_value().
  const failure& error() const& { return std::get<1>(held_); }
  failure&& error() && { return std::get<1>(std::move(held_)); }

 private:
  std::variant<T, failure> held_;
};

// Nothing, or the failure of a step that gives no value.
using outcome = result<std::monostate>;

// The outcome of a step that went well.
inline outcome succeeded() { return outcome(std::monostate{}); }

}  // namespace idscout
