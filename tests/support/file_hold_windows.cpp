// The hold is an opening for reading that shares the file with readers only.
#include <windows.h>

#include <stdexcept>

#include "support/file_hold.h"

namespace idscout::testing {

file_hold::file_hold(const std::filesystem::path& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
  handle_ = reinterpret_cast<intptr_t>(handle);
}

file_hold::~file_hold() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

}  // namespace idscout::testing
