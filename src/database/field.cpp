#include "database/field.h"

#include <algorithm>
#include <array>

#include "database/common.h"
#include "platform/text.h"

namespace idscout {

namespace {

struct type_code {
  std::u16string_view code;
  field_type type;
};

constexpr std::array<type_code, 11> kTypeCodes = {{
    {u"B", type_binary},
    {u"L", type_bool},
    {u"N", type_number},
    {u"NC", type_fixed_string},
    {u"NVC", type_string},
    {u"RV", type_version},
    {u"NT", type_memo},
    {u"T", type_text},
    {u"I", type_image},
    {u"DT", type_datetime},
    {u"VB", type_var_binary},
}};

// The text of a packed decimal of `length` digits, `precision` of them after
// the point: nibble 0 is the sign (0 = negative), nibbles 1 … length the digits.
std::u16string packed_decimal_text(const uint8_t* bytes, int32_t length, int32_t precision) {
  // Even indexes take the high half of a byte and odd ones the low half, so the sign is the high
  // nibble of the first byte.
  auto nibble = [bytes](int64_t i) { return (i & 1) ? bytes[i / 2] & 0xF : bytes[i / 2] >> 4; };
  std::u16string text;
  if (nibble(0) == 0) text += u'-';
  bool leading_zero = true;
  const int64_t integer_digits = static_cast<int64_t>(length) - precision;
  for (int64_t j = 1; j <= length; ++j) {
    // The point is written before the first fraction digit, and zeros after it are kept. With
    // length 5 and precision 2, bytes 10 07 25 give "7.25". An integer part of zeros writes
    // nothing, so 0.25 gives ".25". With precision 0 this position is never reached and no point
    // appears.
    if (j - 1 == integer_digits) {
      text += u'.';
      leading_zero = false;
    }
    int digit = nibble(j);
    if (digit == 0 && leading_zero) continue;
    text += static_cast<char16_t>(u'0' + digit);
    leading_zero = false;
  }
  // Reached with the flag still set only when no digit and no point were written, as for an
  // integer zero.
  if (leading_zero) text += u'0';
  return text;
}

std::u16string int32_list_text(const uint8_t* bytes, int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += u':';
    text += decimal_text(static_cast<int64_t>(static_cast<int32_t>(load_u32(bytes + 4 * i))));
  }
  return text;
}

// The count of a counted value, cut to the room `length` gives; 0 when negative.
int64_t counted(const uint8_t* bytes, int32_t length) {
  int16_t count = static_cast<int16_t>(load_u16(bytes));
  // The count comes from the file, so it is limited to the declared length; otherwise a damaged
  // count would read past the field.
  return std::clamp<int64_t>(count, 0, std::max<int32_t>(length, 0));
}

}  // namespace

std::optional<field_type> field_type_from_code(std::u16string_view code) {
  for (const type_code& c : kTypeCodes)
    if (c.code == code) return c.type;
  return std::nullopt;
}

int64_t field::size_in_record() const {
  const int64_t n = nullable_ ? 1 : 0;
  const int64_t length = length_;
  switch (type_) {
    case type_binary: return n + length;
    case type_bool: return n + 1;
    // One sign nibble plus the digits, rounded up to whole bytes: 5 digits take 3 bytes, 6 digits
    // take 4.
    case type_number: return n + (length + 2) / 2;
    case type_fixed_string: return n + 2 * length;
    case type_string: return n + 2 * length + 2;
    case type_version: return n + 16;
    case type_memo:
    case type_text:
    case type_image: return n + 8;
    case type_datetime: return n + 7;
    case type_hidden_version: return n + 8;
    case type_var_binary: return n + length + 2;
  }
  return n;
}

bool field::is_null(std::span<const uint8_t> record) const {
  return nullable_ && offset_ >= 0 && static_cast<uint64_t>(offset_) < record.size() && record[offset_] == 0;
}

bool field::fits(std::span<const uint8_t> record) const {
  const int64_t size = size_in_record();
  return offset_ >= 0 && length_ >= 0 && static_cast<uint64_t>(offset_) + static_cast<uint64_t>(size) <= record.size();
}

std::span<const uint8_t> field::value_bytes(std::span<const uint8_t> record) const {
  if (!fits(record) || is_null(record)) return {};
  const size_t flag = nullable_ ? 1 : 0;
  return record.subspan(static_cast<size_t>(offset_) + flag, static_cast<size_t>(size_in_record()) - flag);
}

std::optional<blob_location> field::blob_of(std::span<const uint8_t> record) const {
  if (!holds_blobs()) return std::nullopt;
  const std::span<const uint8_t> value = value_bytes(record);
  if (value.size() < 8) return std::nullopt;
  return blob_location{load_u32(value.data()), load_u32(value.data() + 4)};
}

std::u16string field::value_presentation(std::span<const uint8_t> record) const {
  if (!fits(record)) return {};
  if (is_null(record)) return u"{NULL}";
  const uint8_t* p = value_bytes(record).data();
  switch (type_) {
    case type_binary:
      if (length_ == 16) return guid_text(std::span<const uint8_t, 16>(p, 16));
      return byte_pairs_text({p, static_cast<size_t>(length_)});
    case type_bool: return *p != 0 ? u"true" : u"false";
    case type_number: return packed_decimal_text(p, length_, precision_);
    case type_fixed_string: return code_units_le(p, static_cast<size_t>(length_));
    case type_string: return code_units_le(p + 2, static_cast<size_t>(counted(p, length_)));
    case type_version: return int32_list_text(p, 4);
    case type_memo: return u"{MEMO}";
    case type_text: return u"{TEXT}";
    case type_image: return u"{IMAGE}";
    case type_datetime: return datetime_text(std::span<const uint8_t, 7>(p, 7));
    case type_hidden_version: return int32_list_text(p, 2);
    case type_var_binary: return byte_pairs_text({p + 2, static_cast<size_t>(counted(p, length_))});
  }
  return {};
}

}  // namespace idscout
