#include <unistd.h>

#include "platform/host_name.h"
#include "platform/text.h"

namespace idscout {

std::u16string host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::u16string();
  return utf8_to_utf16(name);
}

}  // namespace idscout
