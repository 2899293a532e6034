#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/database.h"
#include "support/database_builder.h"
#include "support/tool_runner.h"

namespace idscout::testing {

// One field of a table description.
struct field_model {
  std::u16string name;
  std::u16string type;  // the description code: "NVC", "DT", "N", "I", …
  bool nullable = false;
  int32_t length = 0;
  int32_t precision = 0;
  bool case_sensitive = true;
};

// One index of a table description: its name, type and (field name, length) pairs.
struct index_model {
  std::u16string name;
  int type = 0;
  std::vector<std::pair<std::u16string, int32_t>> fields;
};

// A table description as the platform writes it.
struct description_model {
  std::u16string name;
  std::vector<field_model> fields;
  std::vector<index_model> indexes;
  bool recordlock = false;
  uint32_t data_object = 0;
  uint32_t blob_object = 0;
  uint32_t index_object = 0;

  // The bracket text, one element per line with CR LF line breaks.
  std::u16string text() const;
};

// Which fields the table CONFIG has: the six of every layout, or those and
// the seventh, PARTNO, that databases of 8.2.14.0 and 8.3.8.0 carry.
enum class config_layout { six_fields, with_partno };

// The fields of the table CONFIG as the platform declares them.
std::vector<field_model> config_fields(config_layout layout = config_layout::with_partno);

// Writes fixed-length records field by field in description order after the
// deleted marker, computing the offsets independently of the code under test
// (no version fields: the caller keeps record locks off).
class record_writer {
 public:
  explicit record_writer(std::vector<field_model> fields);

  // Bytes of one record, the deleted marker included.
  size_t record_length() const { return record_length_; }
  // Offset of field `number` in the record.
  size_t offset(size_t number) const { return offsets_[number]; }

  // Starts a new record, deleted or live; its values are zero until set.
  void begin_record(bool deleted = false);
  // Sets field `number` of the current record from its value bytes (NULL flag
  // excluded: a nullable field gets flag 1 in front of them).
  void set(size_t number, const std::vector<uint8_t>& value);
  // All records written so far, one after another.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<field_model> fields_;
  std::vector<size_t> offsets_;
  size_t record_length_;
  std::vector<uint8_t> bytes_;
};

// Value bytes of the field types.
std::vector<uint8_t> string_value(std::u16string_view text, int32_t length);  // "NVC"
std::vector<uint8_t> number_value(uint64_t value, int32_t length);            // "N", precision 0
std::vector<uint8_t> datetime_value(int year, int month, int day, int hour, int minute, int second);
std::vector<uint8_t> blob_reference(uint32_t first_block, uint32_t length);  // "NT", "T", "I"

// Lays out a blob file: 256-byte blocks, block 0 unused, each blob a chain of
// blocks holding up to 250 bytes each.
class blob_file_writer {
 public:
  // Appends a blob; returns its first block (0 for an empty blob).
  uint32_t add(const std::vector<uint8_t>& content);
  // Replaces the content of the blob starting at `first_block` with `content`
  // of the same length.
  void replace(uint32_t first_block, const std::vector<uint8_t>& content);
  // The whole blob file, or its bytes for damaging.
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(256);
};

// Where a catalogue's descriptions lie in the file: their objects (up to
// 8.2.14.0) or the pages of the root object that holds them as blobs (8.3.8.0).
enum class description_layout {
  // One after another, as in a database just made.
  packed,
  // In list order, each after a few empty pages that stand for the tables' own
  // objects, as in a database in use: up to 8.2.14.0 the description objects'
  // header pages lie 7 to 13 pages apart (10 at the median); for 8.3.8.0 each
  // page of the root object lies 10 pages after the one before.
  spaced,
  // As spaced, but the descriptions laid out in an order of their own (a fixed
  // shuffle), so that the list jumps across the file, as after years of
  // restructuring: objects in shuffled order, or for 8.3.8.0 blobs in
  // shuffled order among the root object's blocks.
  scattered,
};

// Lays out a database with a table catalogue: descriptions in the root list
// in the layout of the database's version (description objects up to
// 8.2.14.0, description blobs of the root object converted to windows-1251 for
// 8.3.8.0), and any objects the tables name.
class catalogue_builder {
 public:
  explicit catalogue_builder(db_ver version, uint32_t page_size = 4096);

  // The underlying file builder, for objects and damage.
  database_builder& file() { return file_; }
  // Lays out an object holding `content`; returns its header page.
  uint32_t add_object(const std::vector<uint8_t>& content) { return file_.add_object(content); }

  // Appends a description to the root list.
  void add_description(const std::u16string& text) { descriptions_.push_back(text); }
  // The locale text of the root content ("ru_RU" unless set).
  void set_locale(std::string locale) { locale_ = std::move(locale); }
  // Writes `count` as the table count instead of the number of descriptions.
  void set_listed_count(uint32_t count) { listed_count_ = count; }
  // Where the descriptions lie (packed unless set).
  void set_description_layout(description_layout layout) { layout_ = layout; }
  // Cuts the list (locale, count and entries) to `length` bytes; for 8.3.8.0
  // the list is blob 1 of the root, and a list cut to nothing leaves the root
  // object empty.
  void cut_root(size_t length) { root_cut_ = length; }

  // Lays out the root and returns the whole file.
  std::vector<uint8_t> bytes();

 private:
  std::vector<uint8_t> root_list(const std::vector<uint32_t>& entries) const;

  database_builder file_;
  std::vector<std::u16string> descriptions_;
  std::string locale_ = "ru_RU";
  std::optional<uint32_t> listed_count_;
  std::optional<size_t> root_cut_;
  description_layout layout_ = description_layout::packed;
};

// Opens the database at `path` as `options` say and reports what the opening
// met (and its progress, unless `options` take it) to `current_recorder`, as
// an identification reports them; dropped while none is installed.
std::unique_ptr<T_1CD> open_database_reported(const std::u16string& path, database_options options = {});

// Reports what making and opening `t` has met so far (and takes it from the
// table) to `current_recorder`, as the catalogue's read gives it to an
// identification; dropped while none is installed.
void report_opening(table& t);

// A database file written to a temporary folder and opened; both go away with
// the object. Reports of the opening go to `current_recorder`.
class opened_database {
 public:
  explicit opened_database(const std::vector<uint8_t>& bytes);
  ~opened_database();
  T_1CD& db() { return *db_; }

 private:
  temp_dir dir_;
  std::unique_ptr<T_1CD> db_;
};

// An open database of `version` holding objects with the given contents and
// no tables, for tables and blob readers built on them in tests. Reports of
// the opening (the missing CONFIG) are dropped.
class objects_database {
 public:
  objects_database(db_ver version, const std::vector<std::vector<uint8_t>>& contents);
  T_1CD* db() { return &file_->db(); }
  // The header page of object `i`, as a number and as decimal text.
  uint32_t page(size_t i) const { return pages_.at(i); }
  std::u16string page_text(size_t i) const;

 private:
  std::vector<uint32_t> pages_;
  std::unique_ptr<opened_database> file_;
};

// Raw deflate (no zlib header) of `bytes`.
std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& bytes);

}  // namespace idscout::testing
