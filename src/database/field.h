#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace idscout {

class table;

// The type of a table column; the value decides the layout of its bytes in a
// record. Every type but `type_hidden_version` has a code in table descriptions.
enum field_type : int32_t {
  type_binary = 0,          // "B": `length` raw bytes
  type_bool = 1,            // "L": one byte, 0 = false
  type_number = 2,          // "N": packed decimal, sign nibble then `length` digits
  type_fixed_string = 3,    // "NC": `length` UTF-16 code units
  type_string = 4,          // "NVC": 16-bit count, then room for `length` code units
  type_version = 5,         // "RV": four 32-bit integers
  type_memo = 6,            // "NT": blob reference
  type_text = 7,            // "T": blob reference
  type_image = 8,           // "I": blob reference
  type_datetime = 9,        // "DT": packed decimal date and time, 7 bytes
  type_hidden_version = 10, // no code: the VERSION field added for record locks
  type_var_binary = 11,     // "VB": 16-bit count, then room for `length` bytes
};

// The type whose description code is `code` (matched exactly); nothing when
// the code is unknown.
std::optional<field_type> field_type_from_code(std::u16string_view code);

// Where a blob lies: the first block of its chain in the table's blob file
// and the length the record gives it.
struct blob_location {
  uint32_t first_block = 0;
  uint32_t length = 0;

  bool operator==(const blob_location&) const = default;
};

// One column of a table: its name, type and sizes as the table description
// gives them, and its place in the record. Created and filled by its table.
class field {
 public:
  // A field of `owner` (a link back, not owned, may be null) with the
  // properties its description gives; the offset starts at 0.
  field(table* owner, std::u16string name, field_type type, bool nullable, int32_t length, int32_t precision,
        bool case_sensitive)
      : name_(std::move(name)),
        type_(type),
        nullable_(nullable),
        length_(length),
        precision_(precision),
        case_sensitive_(case_sensitive),
        table_(owner) {}

  const std::u16string& name() const { return name_; }
  field_type type() const { return type_; }
  bool nullable() const { return nullable_; }
  int32_t length() const { return length_; }
  int32_t precision() const { return precision_; }
  bool case_sensitive() const { return case_sensitive_; }
  table* owner() const { return table_; }
  // Byte offset of the field in the record, set by the table's layout.
  int32_t offset() const { return offset_; }
  void set_offset(int32_t offset) { offset_ = offset; }

  // Bytes the value takes in a record, the NULL-flag byte included. Computed in
  // 64 bits so that no length from a description can overflow it; negative
  // only for a negative `length`, which the table never accepts.
  int64_t size_in_record() const;

  // True when the field is nullable and its NULL flag (the first byte of its
  // place in `record`, the bytes of one whole record) is 0. A record too short
  // to hold the flag is not NULL: its value is too short to read.
  bool is_null(std::span<const uint8_t> record) const;
  // The bytes of this field's value in `record`, after the NULL flag of a
  // nullable field: size_in_record bytes, less the flag. Empty when the value
  // is NULL or the record is too short to hold the field.
  std::span<const uint8_t> value_bytes(std::span<const uint8_t> record) const;
  // Whether the field's values are blob references (types NT, T and I).
  bool holds_blobs() const { return type_ == type_memo || type_ == type_text || type_ == type_image; }
  // The blob that this field's value in `record` refers to. Nothing for a
  // field that holds no blobs, a NULL value or a record too short to hold
  // the field: a NULL blob field is no blob.
  std::optional<blob_location> blob_of(std::span<const uint8_t> record) const;

  // The text of this field's value in `record`, the bytes of one whole record:
  // "{NULL}" for a NULL value, an empty text when the record is too short to
  // hold the field.
  std::u16string value_presentation(std::span<const uint8_t> record) const;

 private:
  // Whether `record` is long enough to hold the field (its flag included).
  bool fits(std::span<const uint8_t> record) const;

  std::u16string name_;
  field_type type_ = type_binary;
  bool nullable_ = false;
  int32_t length_ = 0;
  int32_t precision_ = 0;
  bool case_sensitive_ = false;
  table* table_;
  int32_t offset_ = 0;
};

}  // namespace idscout
