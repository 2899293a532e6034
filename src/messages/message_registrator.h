#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace idscout {

// The kind of a message; it decides the printed tag and whether the message
// counts as an error.
enum MessageKind : int {
  Plain = -1,
  Warning = 1,
  Info = 2,
  Error = 3,
  Wait = 4,
  Hint = 5,
};

// Parameter lines of a message, each "name = value".
using ParameterLines = std::vector<std::u16string>;

// The abstract receiver of every report of the system.
class MessageRegistrator {
 public:
  virtual ~MessageRegistrator() = default;

  // Receives a message; `parameters` may be null and stays owned by the caller.
  virtual void AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) = 0;
  // Receives a transient progress text.
  virtual void ReportStatus(const std::u16string& text) = 0;

  // Adds an Error message with zero to five (name, value) pairs, one parameter
  // line "name = value" per pair, in the order given.
  template <class... Pairs>
  void AddError(const std::u16string& text, const Pairs&... pairs) {
    static_assert(sizeof...(Pairs) % 2 == 0 && sizeof...(Pairs) <= 10, "AddError takes up to five name/value pairs");
    if constexpr (sizeof...(Pairs) == 0) {
      AddMessage(text, Error, nullptr);
    } else {
      ParameterLines lines;
      lines.reserve(sizeof...(Pairs) / 2);
      append_pairs(lines, std::u16string_view(pairs)...);
      AddMessage(text, Error, &lines);
    }
  }

 private:
  static void append_pairs(ParameterLines&) {}
  template <class... Rest>
  static void append_pairs(ParameterLines& lines, std::u16string_view name, std::u16string_view value,
                           Rest... rest) {
    std::u16string line(name);
    line += u" = ";
    line += value;
    lines.push_back(std::move(line));
    append_pairs(lines, rest...);
  }
};

// The registrator through which parsers and readers report, one per thread, so
// that identifications running at once on several threads each report into
// their own; null until the thread installs one. Not owned.
extern thread_local MessageRegistrator* active_registrator;

// Makes `registrator` (null to hold reports back) this thread's active
// registrator while it lives, and puts the previous one back when destroyed.
// Owns neither.
class registrator_scope {
 public:
  explicit registrator_scope(MessageRegistrator* registrator) : previous_(active_registrator) {
    active_registrator = registrator;
  }
  ~registrator_scope() { active_registrator = previous_; }
  registrator_scope(const registrator_scope&) = delete;
  registrator_scope& operator=(const registrator_scope&) = delete;

 private:
  MessageRegistrator* previous_;
};

}  // namespace idscout
