/*
 * Checks how a field is decoded from the raw bytes of a record: its text, NULL flag, blob
 * reference and size, and the type its code stands for. The fields are built without a table, and
 * the decoding tests place them with set_offset in a record laid out byte by byte. Filler before
 * the offset would spoil the result if reading began in the wrong place. Size matters to decoding
 * too, as a record that ends before the field does yields no value.
 */
#include "database/field.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "database/common.h"
#include "platform/text.h"

namespace idscout {
namespace {

struct presentation_case {
  const char* label;
  field_type type;
  bool nullable;
  int32_t length;
  int32_t precision;
  std::vector<uint8_t> value;  // the field's bytes, NULL flag included
  std::u16string expected;
};

// The value is placed at offset 3 behind bytes that must not be read as part of
// it, and followed by one byte of the next field.
std::u16string present(const presentation_case& c) {
  field f(nullptr, u"F", c.type, c.nullable, c.length, c.precision, true);
  f.set_offset(3);
  std::vector<uint8_t> record = {0x00, 0xEE, 0xEE};
  record.insert(record.end(), c.value.begin(), c.value.end());
  record.push_back(0xEE);
  return f.value_presentation(record);
}

// Lays out a two-byte little-endian count, then as many UTF-16 units as room says, padded with
// blanks. The count is not tied to the units, so it can disagree with them: a count of 9 may stand
// before 3 units, and -1 is stored as FF FF.
std::vector<uint8_t> nvc(int16_t count, std::u16string_view units, size_t room) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(count), static_cast<uint8_t>(static_cast<uint16_t>(count) >> 8)};
  for (size_t i = 0; i < room; ++i) {
    char16_t u = i < units.size() ? units[i] : u' ';
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

// Counts are signed and limited by the field's length: 9 in a string of length 3 shows 3 units,
// and -1 shows nothing. Var binary follows the same rule in bytes.
TEST(FieldPresentation, EveryTypeAndItsEdges) {
  // Each byte holds its own index, so the text shows the order they are taken in. A 16-byte binary
  // prints bytes 12-15, 10-11, 8-9, 0-1 and 2-7, while 15 bytes print in plain order.
  std::vector<uint8_t> seq16, seq15;
  for (uint8_t i = 0; i < 16; ++i) seq16.push_back(i);
  seq15.assign(seq16.begin(), seq16.begin() + 15);
  std::vector<uint8_t> nulled_seq16 = {0x00};
  nulled_seq16.insert(nulled_seq16.end(), seq16.begin(), seq16.end());
  // A number starts with a sign half-byte, 1 for plus and 0 for minus, followed by one half-byte
  // per digit. 10 12 34 with length 5 and precision 2 holds the digits 01234, which show as 12.34
  // without the leading zero. An even length leaves the last half-byte unused: 10 70 5F with
  // length 4 gives 705 and the F is ignored. A half-byte of A shows as a colon, the character ten
  // places after 0.
  const presentation_case cases[] = {
      {"number 12.34", type_number, false, 5, 2, {0x10, 0x12, 0x34}, u"12.34"},
      {"number negative", type_number, false, 5, 2, {0x00, 0x12, 0x34}, u"-12.34"},
      {"number below one", type_number, false, 5, 2, {0x10, 0x00, 0x25}, u".25"},
      {"number zero fraction", type_number, false, 5, 2, {0x10, 0x00, 0x00}, u".00"},
      {"number zero", type_number, false, 3, 0, {0x10, 0x00}, u"0"},
      {"number even length skips last nibble", type_number, false, 4, 0, {0x10, 0x70, 0x5F}, u"705"},
      {"number inner zeros kept", type_number, false, 5, 0, {0x11, 0x00, 0x20}, u"10020"},
      {"number nibble above 9", type_number, false, 1, 0, {0x1A}, u":"},
      {"guid byte order", type_binary, false, 16, 0, seq16, u"0c0d0e0f-0a0b-0809-0001-020304050607"},
      {"binary 15 bytes", type_binary, false, 15, 0, seq15, u"000102030405060708090a0b0c0d0e"},
      {"binary empty", type_binary, false, 0, 0, {}, u""},
      {"bool 2 is true", type_bool, false, 0, 0, {0x02}, u"true"},
      {"bool 0 is false", type_bool, false, 0, 0, {0x00}, u"false"},
      {"null flag 0 whatever the type", type_number, true, 5, 2, {0x00, 0x10, 0x12, 0x34}, u"{NULL}"},
      {"null flag 1 shows the value", type_number, true, 5, 2, {0x01, 0x10, 0x12, 0x34}, u"12.34"},
      {"nullable guid", type_binary, true, 16, 0, nulled_seq16, u"{NULL}"},
      {"string count 0", type_string, false, 4, 0, nvc(0, u"abcd", 4), u""},
      {"string count 2", type_string, false, 4, 0, nvc(2, u"Жabc", 4), u"Жa"},
      {"string count above length cut", type_string, false, 3, 0, nvc(9, u"xyz", 3), u"xyz"},
      {"string count negative", type_string, false, 3, 0, nvc(-1, u"xyz", 3), u""},
      {"string lone surrogate kept", type_string, false, 1, 0, nvc(1, u"\xD800", 1), u"\xD800"},
      {"fixed string with trailing blanks", type_fixed_string, false, 4, 0, {'a', 0, 'b', 0, ' ', 0, ' ', 0}, u"ab  "},
      {"var binary", type_var_binary, false, 3, 0, {0x02, 0x00, 0xAB, 0x01, 0xFF}, u"ab01"},
      {"var binary count above length", type_var_binary, false, 3, 0, {0x10, 0x00, 0xAB, 0x01, 0xFF}, u"ab01ff"},
      {"var binary count negative", type_var_binary, false, 3, 0, {0xFF, 0xFF, 0xAB, 0x01, 0xFF}, u""},
      {"version", type_version, false, 0, 0, {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0},
       u"1:2:-1:256"},
      {"hidden version", type_hidden_version, false, 0, 0, {7, 0, 0, 0, 0, 0, 0, 0x80}, u"7:-2147483648"},
      {"memo", type_memo, false, 0, 0, {1, 0, 0, 0, 9, 0, 0, 0}, u"{MEMO}"},
      {"text", type_text, false, 0, 0, {1, 0, 0, 0, 9, 0, 0, 0}, u"{TEXT}"},
      {"image", type_image, false, 0, 0, {1, 0, 0, 0, 9, 0, 0, 0}, u"{IMAGE}"},
      {"datetime", type_datetime, false, 0, 0, {0x20, 0x16, 0x07, 0x11, 0x13, 0x45, 0x30}, u"11.07.2016 13:45:30"},
      {"nullable datetime", type_datetime, true, 0, 0, {0x01, 0x20, 0x16, 0x07, 0x11, 0x13, 0x45, 0x30},
       u"11.07.2016 13:45:30"},
  };
  for (const presentation_case& c : cases) {
    std::u16string text = present(c);
    EXPECT_EQ(text, c.expected) << c.label << ": " << utf16_to_utf8(text);
  }
}

TEST(FieldPresentation, RecordTooShortGivesEmptyText) {
  field f(nullptr, u"F", type_string, false, 10, 0, true);
  f.set_offset(1);
  // The field takes 2 + 2 * 10 = 22 bytes from offset 1, so the record must have 23 and has 22.
  // The single counted character is present, yet the text stays empty until the whole field fits.
  std::vector<uint8_t> record(1 + 2 * 10 + 1, 0);  // one byte short
  record[1] = 1;
  record[3] = 'x';
  EXPECT_EQ(f.value_presentation(record), u"");
  record.push_back(0);
  EXPECT_EQ(f.value_presentation(record), u"x");
}

// How a field's value is taken from a record: NULL decided by the flag alone,
// a blob reference read after the flag of a nullable field, and nothing read
// from a record too short for the field or a field that holds no blobs.
TEST(FieldValue, NullFlagAndBlobReference) {
  struct value_case {
    const char* label;
    field_type type;
    bool nullable;
    std::vector<uint8_t> value;  // the field's bytes, NULL flag included; the record ends with them
    bool null;
    std::optional<blob_location> blob;
  };
  const std::vector<uint8_t> reference = {0x07, 0, 0, 0, 0x2C, 0x01, 0, 0};  // block 7, 300 bytes
  std::vector<uint8_t> flagged = {1};
  flagged.insert(flagged.end(), reference.begin(), reference.end());
  std::vector<uint8_t> null_flagged = {0};
  null_flagged.insert(null_flagged.end(), reference.begin(), reference.end());
  // In NotNullableFirstByteZero the leading 0 belongs to the block number and must not be taken
  // for a NULL flag. The short records are neither NULL nor a blob: one has 8 of its 9 bytes, the
  // other lacks even the flag.
  const value_case cases[] = {
      {"ImageNotNullable", type_image, false, reference, false, blob_location{7, 300}},
      {"ImageNullableWithValue", type_image, true, flagged, false, blob_location{7, 300}},
      {"ImageNullableNull", type_image, true, null_flagged, true, std::nullopt},
      {"MemoNullableWithValue", type_memo, true, flagged, false, blob_location{7, 300}},
      {"TextNullableNull", type_text, true, null_flagged, true, std::nullopt},
      {"NotNullableFirstByteZero", type_image, false, {0, 0, 0, 0, 5, 0, 0, 0}, false, blob_location{0, 5}},
      {"RecordTooShort", type_image, true, {1, 7, 0, 0, 0, 0x2C, 0x01, 0}, false, std::nullopt},
      {"RecordTooShortForTheFlagToo", type_image, true, {}, false, std::nullopt},
      {"NoBlobField", type_binary, false, reference, false, std::nullopt},
  };
  for (const value_case& c : cases) {
    // Length 8 makes the binary field as large as a blob reference, so only its type keeps blob_of
    // from returning one.
    field f(nullptr, u"BINARYDATA", c.type, c.nullable, c.type == type_binary ? 8 : 0, 0, true);
    f.set_offset(2);
    std::vector<uint8_t> record = {0x00, 0xEE};
    record.insert(record.end(), c.value.begin(), c.value.end());
    EXPECT_EQ(f.is_null(record), c.null) << c.label;
    EXPECT_EQ(f.blob_of(record), c.blob) << c.label;
    // Both sizes include the NULL flag, so they can be compared directly.
    EXPECT_EQ(f.value_bytes(record).empty(), c.null || c.value.size() < static_cast<size_t>(f.size_in_record()))
        << c.label;
    if (c.null) EXPECT_EQ(f.value_presentation(record), u"{NULL}") << c.label;
  }
}

TEST(FieldSize, ByTypeWithAndWithoutNullFlag) {
  struct row {
    field_type type;
    int32_t length;
    int64_t size;
  };
  // A number takes length + 1 half-bytes, rounded up to whole bytes: lengths 4 and 5 both need 3
  // bytes, and length 10 needs 6. The last row comes to 4294967296, which would wrap to 0 in 32
  // bits, so the size must be computed in 64.
  const row rows[] = {
      {type_binary, 16, 16},      {type_bool, 0, 1},          {type_number, 4, 3},       {type_number, 5, 3},
      {type_number, 10, 6},       {type_fixed_string, 5, 10}, {type_string, 0, 2},       {type_string, 128, 258},
      {type_version, 0, 16},      {type_memo, 0, 8},          {type_text, 0, 8},         {type_image, 0, 8},
      {type_datetime, 0, 7},      {type_hidden_version, 0, 8}, {type_var_binary, 10, 12},
      {type_string, INT32_MAX, 2 * int64_t{INT32_MAX} + 2},
  };
  for (const row& r : rows) {
    EXPECT_EQ(field(nullptr, u"", r.type, false, r.length, 0, false).size_in_record(), r.size) << r.type;
    EXPECT_EQ(field(nullptr, u"", r.type, true, r.length, 0, false).size_in_record(), r.size + 1) << r.type;
  }
}

TEST(FieldType, CodesMatchExactly) {
  // -1 marks a code that must give no type. Case and full length both count, so nvc fails, and so
  // does NVC with a trailing blank.
  const std::pair<std::u16string_view, int> rows[] = {
      {u"B", type_binary},   {u"L", type_bool},  {u"N", type_number},   {u"NC", type_fixed_string},
      {u"NVC", type_string}, {u"RV", type_version}, {u"NT", type_memo}, {u"T", type_text},
      {u"I", type_image},    {u"DT", type_datetime}, {u"VB", type_var_binary},
      {u"nvc", -1},          {u"", -1},          {u"NVC ", -1},         {u"V", -1},
  };
  for (const auto& [code, expected] : rows) {
    const std::optional<field_type> type = field_type_from_code(code);
    EXPECT_EQ(type.has_value(), expected >= 0) << utf16_to_utf8(code);
    if (type) {
      EXPECT_EQ(*type, expected) << utf16_to_utf8(code);
    }
  }
}

}  // namespace
}  // namespace idscout
