#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "database/blob.h"
#include "database/field.h"
#include "database/index.h"
#include "database/weighed_failures.h"
#include "platform/failure.h"

namespace idscout {

class T_1CD;
class stream;
class tree;
class v8object;

// When a table whose description is accepted opens its objects: as it is
// made, or `later`, by open_objects, once the caller has fetched them (see
// table::object_pages); until then it stays bad.
enum class object_opening { at_once, later };

// A table of the database, built from its description in bracket text. Only
// the tables wanted (CONFIG unless others are named; names in any letter case)
// are parsed in full: their fields, indexes, record-lock mode and objects are
// checked, their records laid out and counted. A table of another name, or one
// whose description is faulty, stays `bad`. What failed is kept in
// opening_failures: a fault of the description before the table's name is
// known, and every fault of CONFIG, decides; another table's faults are
// incidental. A table owns its fields, indexes and objects; it must be
// destroyed before the database's page cache is released.
class table {
 public:
  // Reads the description from the object whose header page is
  // `description_page` (UTF-16LE text, content length / 2 code units) and
  // parses it. Used up to version 8.2.14.0. `base` is not owned.
  table(T_1CD* base, uint32_t description_page, std::span<const std::u16string> wanted = {},
        object_opening opening = object_opening::at_once);
  // Parses `description`, already decoded; `block` names its origin in
  // failures and in the parse path. Used for version 8.3.8.0.
  table(T_1CD* base, std::u16string description, uint32_t block, std::span<const std::u16string> wanted = {},
        object_opening opening = object_opening::at_once);
  ~table();
  table(const table&) = delete;
  table& operator=(const table&) = delete;

  const std::u16string& name() const { return name_; }
  const std::u16string& description() const { return description_; }
  // True unless the description was accepted in full and the table has a
  // data object.
  bool bad() const { return bad_; }
  bool recordlock() const { return recordlock_; }
  // What the description's parse and the opening of the objects met, in order.
  const weighed_failures& opening_failures() const { return failures_; }
  // Gives those failures away, leaving none.
  weighed_failures take_opening_failures() { return failures_.take(); }

  // The header pages of the objects open_objects will open (data, blob and,
  // for CONFIG, index; 0 for one the description names none), once the
  // description is accepted and until they are opened; empty otherwise.
  std::vector<uint32_t> object_pages() const;
  // Opens the objects of a table whose description was accepted, checks
  // them, lays out its records and counts them, keeping what fails as the
  // description's failures are kept; does nothing for any other table.
  void open_objects();

  // Number of fields, an added VERSION field included.
  int32_t field_count() const { return static_cast<int32_t>(fields_.size()); }
  // The field with the zero-based `number`, owned by the table; the failure
  // when `number` is outside 0 … field_count − 1.
  result<field*> field_by_number(int32_t number) const;

  int32_t index_count() const { return static_cast<int32_t>(indexes_.size()); }
  // The index with the zero-based `number` (0 … index_count − 1), owned by the table.
  const index& index_at(int32_t number) const { return *indexes_[static_cast<size_t>(number)]; }

  // The table's objects, owned by the table; null when the description names
  // none (and the index object of every table but CONFIG, which is not opened).
  v8object* data_object() const { return data_object_.get(); }
  v8object* blob_object() const { return blob_object_.get(); }
  v8object* index_object() const { return index_object_.get(); }

  // Bytes per record (at least 5 once laid out; 0 for a table that was reset).
  int32_t record_length() const { return record_length_; }
  // Number of physical records, deleted ones included.
  uint32_t record_count() const { return record_count_; }

  // Copies record `number` (record_length bytes at number × record_length of
  // the data object) into `buffer`, which holds at least record_length bytes.
  // Returns `buffer`, or null when the record cannot be read (what failed is
  // added to `met`) or the table has no data object.
  uint8_t* read_record(uint32_t number, uint8_t* buffer, failures& met) const;

  // Writes the content of the blob whose chain starts at `first_block` and
  // whose length the record gives as `length` to `target` at its position,
  // after emptying `target` when `placing` says so. Damage is added to `met`;
  // what was written before stays. Returns `target`.
  stream& read_blob(stream& target, uint32_t first_block, uint32_t length, blob_target placing,
                    failures& met) const;

 private:
  // Parses `description_` as the description found at `block`; on any
  // failure (kept) the table is reset and stays bad.
  void parse(uint32_t block, std::span<const std::u16string> wanted);
  // Checks the description's outline (one node of six, the name a string)
  // and takes the table's name from it.
  outcome take_name(const tree* root, const std::u16string& block_text);
  // The steps of the parse over the description's sections; each gives the
  // failure that stops it.
  outcome parse_fields(const tree* list, const std::u16string& block_text);
  outcome parse_field(const tree* node, int32_t number, const std::u16string& block_text);
  outcome parse_indexes(const tree* list, const std::u16string& block_text);
  outcome parse_index(const tree* node, int32_t number, const std::u16string& block_text);
  outcome parse_recordlock(const tree* list, const std::u16string& block_text);
  outcome parse_files(const tree* list, const std::u16string& block_text);
  // Succeeds when `node` is the string `keyword` that opens a section of the
  // description; otherwise the failure, its text `failure_prefix` + what is wrong.
  outcome check_keyword(const tree* node, const std::u16string& failure_prefix, const std::u16string& keyword,
                        const std::u16string& block_text) const;
  // Keeps what is inconsistent between the indexes and the index object,
  // and sets each index's start.
  void check_index_object(const std::u16string& block_text);
  // Gives every field its offset; the failure when the record would not fit
  // a signed 32-bit length or would be longer than the database file.
  outcome lay_out_record(const std::u16string& block_text);
  // Keeps a failure with the table's weight.
  void keep(failure met) { failures_.add(std::move(met), weight_); }
  // Whether the table is CONFIG (in any letter case): only its faults are
  // errors, and only its index object is opened.
  bool is_config() const { return config_; }
  // How many of the objects the description names are opened: data and blob,
  // and for CONFIG the index; nothing looks records of the other tables up
  // through an index.
  int opened_objects() const { return is_config() ? 3 : 2; }
  // Returns the table to its state before the parse: no fields, indexes or
  // objects, bad.
  void reset();

  T_1CD* base_;
  std::unique_ptr<v8object> descr_object_;
  std::u16string description_;
  std::u16string name_;
  bool config_ = false;  // the name is CONFIG's, in any letter case
  std::vector<std::unique_ptr<field>> fields_;
  std::vector<std::unique_ptr<index>> indexes_;
  bool recordlock_ = false;
  std::unique_ptr<v8object> data_object_;
  std::unique_ptr<v8object> blob_object_;
  std::unique_ptr<v8object> index_object_;
  int32_t record_length_ = 0;
  uint32_t record_count_ = 0;
  bool bad_ = true;
  bool described_ = false;     // the description accepted, the objects not opened yet
  weighed_failures failures_;  // what the parse and the opening met
  // The weight of the failures met now: deciding until the name is known
  // to be another table's than CONFIG.
  failure_weight weight_ = failure_weight::deciding;
  uint32_t block_ = 0;         // where the description was found
  uint32_t numbers_[3] = {};   // the header pages the description names
};

}  // namespace idscout
