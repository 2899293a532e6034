#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace idscout {

class field;
class table;

// One index of a table as its description declares it: a name, a type and the
// fields it orders by. Only the declaration and the index's start in the
// table's index object are kept; index pages are never read.
class index {
 public:
  // One field of the index: the table's field (a link, not owned) and the
  // length the description gives it.
  struct index_field {
    field* target;
    uint32_t length;
  };

  // An index of `owner` (a link back, not owned); `start` begins at 0.
  index(table* owner, std::u16string name, bool index_type, std::vector<index_field> fields)
      : table_(owner), name_(std::move(name)), index_type_(index_type), index_fields_(std::move(fields)) {}

  table* owner() const { return table_; }
  const std::u16string& name() const { return name_; }
  bool index_type() const { return index_type_; }
  int32_t index_field_count() const { return static_cast<int32_t>(index_fields_.size()); }
  const std::vector<index_field>& index_fields() const { return index_fields_; }

  // Byte offset of the index in the table's index object; 0 until the table
  // has checked the index object's header.
  uint64_t start() const { return start_; }
  void set_start(uint64_t start) { start_ = start; }

 private:
  table* table_;
  std::u16string name_;
  bool index_type_;
  std::vector<index_field> index_fields_;
  uint64_t start_ = 0;
};

}  // namespace idscout
