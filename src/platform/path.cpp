// The path helpers that look only at the text of a path: the same on every system.
#include "platform/path.h"

namespace idscout {

std::u16string path_extension(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  std::u16string_view last = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  size_t dot = last.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return std::u16string(last.substr(dot));
}

bool path_has_forbidden_characters(std::u16string_view path) {
  for (char16_t ch : path) {
    if (ch < 0x20 || ch == u'"' || ch == u'<' || ch == u'>' || ch == u'|') return true;
  }
  return false;
}

}  // namespace idscout
