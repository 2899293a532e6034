#include "scan/version_order.h"

namespace idscout::scan {

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The run of digits or of other characters at the start of `text`.
std::u16string_view next_run(std::u16string_view text) {
  size_t end = 1;
  while (end < text.size() && is_digit(text[end]) == is_digit(text[0])) ++end;
  return text.substr(0, end);
}

int compare_numbers(std::u16string_view a, std::u16string_view b) {
  while (a.size() > 1 && a[0] == u'0') a.remove_prefix(1);
  while (b.size() > 1 && b[0] == u'0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

int compare_versions(std::u16string_view a, std::u16string_view b) {
  while (!a.empty() && !b.empty()) {
    const std::u16string_view x = next_run(a);
    const std::u16string_view y = next_run(b);
    const bool dx = is_digit(x[0]);
    const bool dy = is_digit(y[0]);
    int order = dx && dy ? compare_numbers(x, y) : dx != dy ? (dx ? -1 : 1) : x.compare(y);
    if (order != 0) return order < 0 ? -1 : 1;
    a.remove_prefix(x.size());
    b.remove_prefix(y.size());
  }
  if (a.empty() == b.empty()) return 0;
  return a.empty() ? -1 : 1;
}

}  // namespace idscout::scan
