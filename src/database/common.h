#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace idscout {

// Little-endian integers at `p`, which must hold the integer's width in bytes.
inline uint16_t load_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t load_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t load_u64(const uint8_t* p) { return load_u32(p) | static_cast<uint64_t>(load_u32(p + 4)) << 32; }

// `units` UTF-16 code units stored little-endian at `bytes`, taken as they
// stand (no validation, no replacement).
std::u16string code_units_le(const uint8_t* bytes, size_t units);

// The bytes as pairs of lower-case hexadecimal digits, high nibble first, with
// nothing between them (an empty text for no bytes).
std::u16string byte_pairs_text(std::span<const uint8_t> bytes);

// The 36-character text of a GUID stored as b0 … b15: the bytes as lower-case
// digit pairs in the order b12 b13 b14 b15 - b10 b11 - b8 b9 - b0 b1 - b2 … b7.
std::u16string guid_text(std::span<const uint8_t, 16> bytes);

// "DD.MM.YYYY hh:mm:ss" from 7 bytes of packed decimal digits (year in b0 b1,
// then month, day, hour, minute, second); each nibble is written as "0" plus
// its value, unchecked.
std::u16string datetime_text(std::span<const uint8_t, 7> bytes);

}  // namespace idscout
