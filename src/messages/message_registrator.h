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

}  // namespace idscout
