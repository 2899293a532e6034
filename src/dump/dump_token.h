#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace idscout {

// The flag bits of an infobase dump's tag byte, applied in this order: CLOSE
// ends the current list; SEP is set exactly when the token adds an item to a
// list that already has items; OPEN appends a new empty list to the current
// one and makes it current. The low five bits are the token's type; a type
// other than 0 appends a value to the current list.
inline constexpr uint8_t kTagClose = 0x20;
inline constexpr uint8_t kTagSeparator = 0x80;
inline constexpr uint8_t kTagOpen = 0x40;
inline constexpr uint8_t kTagTypeMask = 0x1F;

// How the payload that follows a tag byte is laid out, by the tag's type.
enum class payload_kind : uint8_t {
  none,              // type 0: no value, structure only
  unknown,           // a type never met in a dump: a token of it is a defect
  small_integer,     // types 1 to 10: the integer type - 1, no payload
  unsigned_integer,  // a little-endian integer of `width` bytes (the 8-byte one read as signed)
  negative_integer,  // -m, with m a little-endian unsigned integer of `width` bytes
  guid,              // 16 raw bytes
  decimal_text,      // the byte 0x1A, a length byte n, then n ASCII bytes: -?digits.digits
  utf16_text,        // a count n of `width` bytes, then n UTF-16LE code units
  bytes,             // a length n of `width` bytes, then n bytes: 8-bit text or a binary chunk
};

// One type of the tag's low five bits: its payload and the width of its
// fixed-size integer or of its length field.
struct tag_type {
  payload_kind kind;
  uint8_t width;
};

// The 32 types, indexed by type. The one table the token reader decodes with
// and the fixture writer encodes with.
inline constexpr std::array<tag_type, 32> kTagTypes = {{
    {payload_kind::none, 0},
    {payload_kind::small_integer, 0}, {payload_kind::small_integer, 0}, {payload_kind::small_integer, 0},
    {payload_kind::small_integer, 0}, {payload_kind::small_integer, 0}, {payload_kind::small_integer, 0},
    {payload_kind::small_integer, 0}, {payload_kind::small_integer, 0}, {payload_kind::small_integer, 0},
    {payload_kind::small_integer, 0},                                              // 10
    {payload_kind::unsigned_integer, 1}, {payload_kind::negative_integer, 1},      // 11, 12
    {payload_kind::unsigned_integer, 2}, {payload_kind::negative_integer, 2},      // 13, 14
    {payload_kind::unsigned_integer, 4}, {payload_kind::negative_integer, 4},      // 15, 16
    {payload_kind::unsigned_integer, 8},                                           // 17
    {payload_kind::unknown, 0}, {payload_kind::unknown, 0}, {payload_kind::unknown, 0},  // 18-20
    {payload_kind::guid, 16},                                                      // 21
    {payload_kind::decimal_text, 1},                                               // 22
    {payload_kind::utf16_text, 1}, {payload_kind::utf16_text, 2},                  // 23, 24
    {payload_kind::unknown, 0},                                                    // 25
    {payload_kind::bytes, 1}, {payload_kind::bytes, 2},                            // 26, 27
    {payload_kind::unknown, 0}, {payload_kind::unknown, 0}, {payload_kind::unknown, 0},
    {payload_kind::unknown, 0},                                                    // 28-31
}};

// The type of a one-byte unsigned integer, which also writes a data chunk of
// one byte (even one of 0 to 9, which as an integer would take types 1 to 10).
inline constexpr uint8_t kOneByteChunkType = 11;

// The marker byte that opens a decimal text's payload.
inline constexpr uint8_t kDecimalTextMarker = 0x1A;

// The tag bytes met in real dumps, as ranges of first and last byte.
inline constexpr uint8_t kKnownTagRanges[][2] = {
    {0x20, 0x20},                                              // close only
    {0x41, 0x41}, {0x4B, 0x4B}, {0x4D, 0x4D}, {0x5A, 0x5A},    // open as the first item, with a value
    {0x81, 0x91}, {0x95, 0x98}, {0x9A, 0x9B},                  // a value as a later item
    {0xA1, 0xA2},                                              // close, then a value
    {0xC0, 0xCB}, {0xDA, 0xDA},                                // open as a later item
    {0xE1, 0xEB}, {0xFA, 0xFA},                                // close, then open as a later item
};

// Those ranges as a table indexed by tag byte.
constexpr std::array<bool, 256> known_tag_table() {
  std::array<bool, 256> known{};
  for (const auto& range : kKnownTagRanges)
    for (int tag = range[0]; tag <= range[1]; ++tag) known[static_cast<size_t>(tag)] = true;
  return known;
}
inline constexpr std::array<bool, 256> kKnownTags = known_tag_table();

// True for the tag bytes met in real dumps (a close alone; an opening list
// with or without a first value; a value as a later item; each with the flags
// they were met with). Every other byte is a defect, not a guess.
inline bool is_known_tag(uint8_t tag) { return kKnownTags[tag]; }

// One decoded token. `payload` points into the bytes it was decoded from.
struct token {
  uint8_t tag = 0;
  size_t size = 0;  // bytes the token takes, tag byte included
  int64_t integer = 0;  // the value of an integer type
  // The bytes of a GUID, a decimal text, a UTF-16LE text (2n bytes) or a
  // byte string; empty for the other kinds.
  std::span<const uint8_t> payload;

  uint8_t type() const { return tag & kTagTypeMask; }
  payload_kind kind() const { return kTagTypes[type()].kind; }
  bool closes() const { return (tag & kTagClose) != 0; }
  bool opens() const { return (tag & kTagOpen) != 0; }
  bool separated() const { return (tag & kTagSeparator) != 0; }
  bool has_value() const { return type() != 0; }
  bool is_integer() const {
    const payload_kind k = kind();
    return k == payload_kind::small_integer || k == payload_kind::unsigned_integer ||
           k == payload_kind::negative_integer;
  }
};

// Whether `t` is an 8-bit text (a byte string) of exactly the ASCII `text`.
bool is_text_of(const token& t, std::string_view text);

// The text of `t`: a UTF-16 text decoded, a byte string widened code unit by
// code unit (names in dumps are ASCII as a rule); empty for other kinds.
std::u16string text_of(const token& t);

// What decode_token made of the bytes at hand.
enum class decode_status {
  complete,     // one whole token was decoded
  incomplete,   // the bytes end inside the token; `needed` says how many it takes when known
  unknown_tag,  // the tag byte is not one of the known tags
  bad_payload,  // a decimal text without its marker or not written as a number
};

// Which tag bytes a stream may hold: those met in real dumps, or every byte
// whose type is known (the streams kept inside records, as an installed
// extension's information, use tags a dump's own stream never does).
enum class tag_set { dump, any_known_type };

// Decodes a token that has a payload (a type above 10) at the start of
// `bytes` into `out`, the tag byte known to be accepted: decode_token's
// out-of-line part, with the same contract.
decode_status decode_payload_token(std::span<const uint8_t> bytes, token& out, size_t& needed);

// Decodes the token at the start of `bytes` into `out`. Pure: reads nothing
// else. On `incomplete` sets `needed` to the token's whole size when the bytes
// at hand tell it, else to more than there are. The tokens of one byte (a
// close alone, a list opened empty, the integers 0 to 9: most of a stream)
// are decoded inline.
inline decode_status decode_token(std::span<const uint8_t> bytes, token& out, size_t& needed,
                                  tag_set tags = tag_set::dump) {
  needed = 1;
  if (bytes.empty()) return decode_status::incomplete;
  const uint8_t tag = bytes[0];
  const uint8_t type = tag & kTagTypeMask;
  const payload_kind kind = kTagTypes[type].kind;
  if (tags == tag_set::dump ? !is_known_tag(tag) : kind == payload_kind::unknown) return decode_status::unknown_tag;
  if (type > 10) return decode_payload_token(bytes, out, needed);
  out.tag = tag;
  out.integer = type == 0 ? 0 : type - 1;
  out.payload = {};
  out.size = 1;
  return decode_status::complete;
}

// The size of the token at the start of `bytes` when decode_token would
// decode it whole there and it needs no check of its payload (any type but a
// decimal text), so that a walk passing over it needs no more than its tag
// and its size; 0 otherwise (too few bytes, a decimal text, a defect), for
// decode_token to tell which. Pure.
inline size_t plain_token_size(std::span<const uint8_t> bytes, tag_set tags = tag_set::dump) {
  if (bytes.empty()) return 0;
  const uint8_t tag = bytes[0];
  const tag_type type = kTagTypes[tag & kTagTypeMask];
  if (tags == tag_set::dump ? !is_known_tag(tag) : type.kind == payload_kind::unknown) return 0;
  size_t size = size_t{1} + type.width;
  switch (type.kind) {
    case payload_kind::none:
      // A token that adds nothing is a close alone.
      if ((tag & kTagOpen) == 0 && tag != kTagClose) return 0;
      break;
    case payload_kind::small_integer:
    case payload_kind::unsigned_integer:
    case payload_kind::negative_integer:
    case payload_kind::guid:
      break;
    case payload_kind::utf16_text:
    case payload_kind::bytes: {
      if (bytes.size() < size) return 0;
      const size_t length = type.width == 1 ? bytes[1] : size_t{bytes[1]} | size_t{bytes[2]} << 8;
      size += type.kind == payload_kind::utf16_text ? 2 * length : length;
      break;
    }
    case payload_kind::decimal_text:
    case payload_kind::unknown:
      return 0;
  }
  return bytes.size() >= size ? size : 0;
}

// The largest size of one token: a tag byte, a 2-byte count, 2 x 65,535 bytes.
inline constexpr size_t kMaxTokenSize = 3 + 2 * 65535;

}  // namespace idscout
