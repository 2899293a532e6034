#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace idscout {

// An infobase dump starts with the 8 ASCII bytes "1CIBDmpF" and one ASCII
// digit, the layout; its deflate stream follows.
inline constexpr size_t kDumpHeaderSize = 9;

// What the first bytes of a file say.
enum class dump_header_status {
  dump,            // the signature and a layout digit of 2 or 3, the two met
  not_dump,        // fewer bytes than the header or another signature
  unknown_layout,  // the signature followed by any other byte
};

// Checks the header at the start of `bytes` (the first kDumpHeaderSize bytes
// of the file, or all there are). Pure.
dump_header_status check_dump_header(std::span<const uint8_t> bytes);

}  // namespace idscout
