#pragma once

#include <cstdint>
#include <string>

namespace idscout {

// "0x" followed by the value in upper-case hexadecimal digits without leading
// zeros: 4096 gives "0x1000", 0 gives "0x0".
std::u16string hex_text(uint64_t value);

}  // namespace idscout
