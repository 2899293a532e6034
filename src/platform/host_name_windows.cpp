#include <windows.h>

#include "platform/host_name.h"

namespace idscout {

std::u16string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(name), size);
}

}  // namespace idscout
