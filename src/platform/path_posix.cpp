/*
 * Answers path questions through system calls, converting names between bytes and UTF-16 around
 * each call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/path.h"
#include "platform/native_name.h"

namespace idscout {

std::u16string current_directory() {
  std::string buffer(4096, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  return native_name_to_utf16(buffer.c_str());
}

std::u16string expand_path(std::u16string_view path) {
  if (!path.empty() && path.front() == u'/') return std::u16string(path);
  std::u16string base = current_directory();
  // Without a base the path stays relative; "." and ".." parts are not resolved in either case.
  if (base.empty()) return std::u16string(path);
  if (base.back() != u'/') base += u'/';
  return base + std::u16string(path);
}

bool file_exists(std::u16string_view path) {
  struct stat info {};
  const std::string native = utf16_to_native_name(path);
  // A zero character would end the C string early, and stat would test a different, shorter path.
  return native.find('\0') == std::string::npos && ::stat(native.c_str(), &info) == 0;
}

}  // namespace idscout
