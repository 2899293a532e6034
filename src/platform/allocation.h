#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace idscout {

// The most bytes one block of memory can hold in this process: PTRDIFF_MAX,
// 2 GiB less a byte in a 32-bit program. A length read from a file beyond it
// cannot be held in memory at all, however much of the file backs it.
inline constexpr uint64_t kAddressableBytes = static_cast<uint64_t>(PTRDIFF_MAX);

// Whether `bytes`, a length read from a file, could be held in one block.
constexpr bool addressable(uint64_t bytes) { return bytes <= kAddressableBytes; }

// The room to set aside before reading a content whose length a file claims:
// `claimed`, but no more than `backed` (what the file can hold for it) and no
// more than the process can address. The caller grows the buffer as it reads.
constexpr size_t reservation(uint64_t claimed, uint64_t backed) {
  return static_cast<size_t>(std::min({claimed, backed, kAddressableBytes}));
}

}  // namespace idscout
