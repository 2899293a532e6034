#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/path.h"
#include "platform/text.h"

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

std::u16string expand_path(std::u16string_view path) {
  if (!path.empty() && path.front() == u'/') return std::u16string(path);
  std::string buffer(4096, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return std::u16string(path);
  std::u16string base = utf8_to_utf16(buffer.c_str());
  if (base.empty() || base.back() != u'/') base += u'/';
  return base + std::u16string(path);
}

bool file_exists(std::u16string_view path) {
  struct stat info {};
  return ::stat(utf16_to_utf8(path).c_str(), &info) == 0;
}

}  // namespace idscout
