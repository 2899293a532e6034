#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "database/blob.h"
#include "database/field.h"
#include "database/index.h"
#include "platform/failure.h"

namespace idscout {

class T_1CD;
class stream;
class tree;
class v8object;

// A table of the database, built from its description in bracket text. Only
// the tables wanted (CONFIG unless others are named; names in any letter case)
// are parsed in full: their fields, indexes, record-lock mode and objects are
// checked, their records laid out and counted. A table of another name, or one
// whose description is faulty (reported through `active_registrator`, as
// warnings for a table other than CONFIG), stays `bad`. A table owns its
// fields, indexes and objects; it must be destroyed before the database's page
// cache is released.
class table {
 public:
  // Reads the description from the object whose header page is
  // `description_page` (UTF-16LE text, content length / 2 code units) and
  // parses it. Used up to version 8.2.14.0. `base` is not owned. With
  // `objects_later` the table's objects are opened by open_objects, when the
  // caller has fetched them (see object_pages); until then it stays bad.
  table(T_1CD* base, uint32_t description_page, std::span<const std::u16string> wanted = {},
        bool objects_later = false);
  // Parses `description`, already decoded; `block` names its origin in
  // reports and in the parse path. Used for version 8.3.8.0.
  table(T_1CD* base, std::u16string description, uint32_t block, std::span<const std::u16string> wanted = {},
        bool objects_later = false);
  ~table();
  table(const table&) = delete;
  table& operator=(const table&) = delete;

  const std::u16string& name() const { return name_; }
  const std::u16string& description() const { return description_; }
  // True unless the description was accepted in full and the table has a
  // data object.
  bool bad() const { return bad_; }
  bool recordlock() const { return recordlock_; }

  // The header pages of the objects open_objects will open (data, blob and,
  // for CONFIG, index; 0 for one the description names none), once the
  // description is accepted and until they are opened; empty otherwise.
  std::vector<uint32_t> object_pages() const;
  // Opens the objects of a table whose description was accepted, checks
  // them, lays out its records and counts them, reporting faults as the
  // description's are reported; does nothing for any other table.
  void open_objects();

  // Number of fields, an added VERSION field included.
  int32_t field_count() const { return static_cast<int32_t>(fields_.size()); }
  // The field with the zero-based `number`, owned by the table; null after a
  // report when `number` is outside 0 … field_count − 1.
  field* field_by_number(int32_t number) const;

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
  // Returns `buffer`, or null when the record cannot be read (reported) or the
  // table has no data object.
  uint8_t* read_record(uint32_t number, uint8_t* buffer) const;

  // Writes the content of the blob whose chain starts at `first_block` and
  // whose length the record gives as `length` to `target` at its position,
  // after emptying `target` when `placing` says so. Damage is added to `met`;
  // what was written before stays. Returns `target`.
  stream& read_blob(stream& target, uint32_t first_block, uint32_t length, blob_target placing,
                    failures& met) const;

 private:
  // Parses `description_` as the description found at `block`; on any error
  // (reported) the table is reset and stays bad.
  void parse(uint32_t block, std::span<const std::u16string> wanted);
  // The steps of the parse over the description's six elements; each returns
  // false after reporting an error.
  bool parse_fields(const tree* list, uint32_t block);
  bool parse_indexes(const tree* list, uint32_t block);
  bool parse_recordlock(const tree* list, uint32_t block);
  bool parse_files(const tree* list, uint32_t block, uint32_t numbers[3]);
  // True when `node` is the string `keyword` that opens a section of the
  // description; otherwise reports report_prefix + what is wrong and is false.
  bool check_keyword(const tree* node, const std::u16string& report_prefix, const std::u16string& keyword,
                     const std::u16string& block_text);
  // Reports what is inconsistent between the indexes and the index object,
  // and sets each index's start.
  void check_index_object(uint32_t block, uint32_t index_page);
  // Gives every field its offset; false (reported) when the record would not
  // fit a signed 32-bit length or would be longer than the database file.
  bool lay_out_record(uint32_t block);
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
  uint32_t block_ = 0;         // where the description was found
  uint32_t numbers_[3] = {};   // the header pages the description names
};

}  // namespace idscout
