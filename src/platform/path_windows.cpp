#include <windows.h>

#include <string>

#include "platform/long_path.h"
#include "platform/path.h"

namespace idscout {

namespace {

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

std::u16string current_directory() {
  std::u16string directory;
  // The current directory may change between the two calls; a second round settles it.
  for (int round = 0; round < 2; ++round) {
    DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    directory.assign(needed, u'\0');
    DWORD written = ::GetCurrentDirectoryW(needed, reinterpret_cast<wchar_t*>(directory.data()));
    if (written == 0) return {};
    if (written < needed) {
      directory.resize(written);
      return directory;
    }
  }
  return {};
}

std::u16string expand_path(std::u16string_view path) {
  const std::u16string source(path);
  std::u16string full;
  // The current directory may change between the two calls; a second round settles it.
  for (int round = 0; round < 2; ++round) {
    DWORD needed = ::GetFullPathNameW(wide(source), 0, nullptr, nullptr);
    if (needed == 0) return source;
    full.assign(needed, u'\0');
    DWORD written = ::GetFullPathNameW(wide(source), needed, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (written == 0) return source;
    if (written < needed) {
      full.resize(written);
      return full;
    }
  }
  return source;
}

bool file_exists(std::u16string_view path) {
  return ::GetFileAttributesW(wide(long_path(path, current_directory()))) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace idscout
