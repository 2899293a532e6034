/*
 * Decodes tokens whose type is above 10 from the front of a byte buffer and reads tokens back as
 * text. decode_token accepts the tag first and finishes the shorter types inline. A payload is a
 * view into the caller's buffer, so the text functions work only while those bytes stay in place.
 */
#include "dump/dump_token.h"

#include <algorithm>

#include "platform/text.h"

namespace idscout {

namespace {

uint64_t load_le(const uint8_t* p, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | p[i];
  return value;
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// -?digits, optionally followed by .digits.
bool is_decimal_number(std::span<const uint8_t> text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const size_t whole = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  // Digits are required on both sides of a point: 7 and -0.5 pass, while a lone minus, .5 and 5.
  // fail.
  if (i == whole) return false;
  if (i == text.size()) return true;
  if (text[i++] != '.') return false;
  const size_t fraction = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i == text.size() && i > fraction;
}

}  // namespace

decode_status decode_payload_token(std::span<const uint8_t> bytes, token& out, size_t& needed) {
  const uint8_t tag = bytes[0];
  const tag_type type = kTagTypes[tag & kTagTypeMask];
  out.tag = tag;
  out.integer = 0;
  out.payload = {};
  // The fixed part: the tag byte and a fixed-size value or a length field.
  size_t head = 1 + type.width;
  // Marker and length byte both come before the text, so 1 + width would be one short.
  if (type.kind == payload_kind::decimal_text) head = 3;
  if (bytes.size() < head) {
    needed = head;
    return decode_status::incomplete;
  }
  size_t length = 0;  // the payload bytes after the fixed part
  switch (type.kind) {
    case payload_kind::none:
    case payload_kind::unknown:  // never reached: no known tag has such a type
      break;
    case payload_kind::small_integer:
      out.integer = (tag & kTagTypeMask) - 1;
      break;
    case payload_kind::unsigned_integer:
      out.integer = static_cast<int64_t>(load_le(bytes.data() + 1, type.width));
      break;
    case payload_kind::negative_integer:
      // Negative types are at most 4 bytes wide, so the negation cannot overflow.
      out.integer = -static_cast<int64_t>(load_le(bytes.data() + 1, type.width));
      break;
    case payload_kind::guid:
      out.payload = bytes.subspan(1, 16);
      break;
    case payload_kind::decimal_text:
      if (bytes[1] != kDecimalTextMarker) return decode_status::bad_payload;
      length = bytes[2];
      break;
    case payload_kind::utf16_text:
      length = 2 * load_le(bytes.data() + 1, type.width);
      break;
    case payload_kind::bytes:
      length = load_le(bytes.data() + 1, type.width);
      break;
  }
  needed = head + length;
  // `needed` grows in two steps as bytes arrive: for a type 23 text of 3 code units it is 2 until
  // the count can be read, then 2 + 6 = 8.
  if (bytes.size() < needed) return decode_status::incomplete;
  if (type.kind == payload_kind::decimal_text || type.kind == payload_kind::utf16_text ||
      type.kind == payload_kind::bytes) {
    out.payload = bytes.subspan(head, length);
  }
  if (type.kind == payload_kind::decimal_text && !is_decimal_number(out.payload)) return decode_status::bad_payload;
  // Set on success only; token_reader clears the size beforehand, so a failed attempt does not
  // move its window on.
  out.size = needed;
  return decode_status::complete;
}

bool is_text_of(const token& t, std::string_view text) {
  return t.kind() == payload_kind::bytes && t.payload.size() == text.size() &&
         std::equal(text.begin(), text.end(), t.payload.begin(),
                    [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

std::u16string text_of(const token& t) {
  if (t.kind() == payload_kind::utf16_text) return utf16le_to_utf16(t.payload.data(), t.payload.size());
  // Bytes are unsigned, so 0xE9 becomes the code unit 0x00E9.
  if (t.kind() == payload_kind::bytes) return std::u16string(t.payload.begin(), t.payload.end());
  return {};
}

}  // namespace idscout
