/*
 * Classifies a file by its first nine bytes, testing the length before any byte is read.
 */
#include "dump/dump_header.h"

#include <algorithm>

namespace idscout {

dump_header_status check_dump_header(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kSignature[] = {'1', 'C', 'I', 'B', 'D', 'm', 'p', 'F'};
  if (bytes.size() < kDumpHeaderSize || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
    return dump_header_status::not_dump;
  // The array has no terminating null, so its size, 8, indexes the ninth byte.
  const uint8_t layout = bytes[sizeof kSignature];
  return layout == '2' || layout == '3' ? dump_header_status::dump : dump_header_status::unknown_layout;
}

}  // namespace idscout
