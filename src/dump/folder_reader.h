#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dump/token_reader.h"
#include "platform/memory_budget.h"

namespace idscout {

// The fields of a record of a dump's folder but its data: a row of the table
// the folder holds (CONFIG for Config, CONFIGSAVE for ConfigSave, ...).
struct record_head {
  std::u16string name;
  int64_t created = 0;   // 1/10000-second ticks since 0001-01-01 00:00:00, or 0
  int64_t modified = 0;  // likewise
  int64_t attributes = 0;
  int64_t size = 0;       // bytes of the data
  uint64_t position = 0;  // of the record's first token in the inflated stream
};

// A record of a dump's folder: its head and its data, the stored bytes (a
// raw deflate stream as a rule, as in a database's BINARYDATA).
struct folder_record {
  record_head head;
  std::vector<uint8_t> data;
  memory_reservation held;  // the memory budget's bytes for `data`
};

// The defects a folder's record list can have, each a report of its own.
enum class folder_defect {
  not_a_record_list,  // the folder's value is no list [0, record, ...]
  not_six_fields,     // a record holds fewer or more than six present fields
  bad_field,          // a field's value is not of its kind (parameter Поле)
  record_too_large,   // a record's size is over the limit (parameter Предел)
  size_not_data,      // a record's size is not the length of its data (parameter Размер)
  ends_too_late,      // the folder goes on past the offset it must end by (parameter Предел)
};

// The text of the report of `defect` in the folder named `folder`. Pure.
std::u16string folder_defect_text(folder_defect defect, std::u16string_view folder);

// Reads the record list of one folder item ["Folder", name, [0, record, ...]]
// of a dump's token stream, from just after the name, and yields its records
// one by one, each as its head and then its data chunk by chunk; reads
// nothing after the list's close. A record is a list of six present fields
// (1, value): name (8-bit or UTF-16 text), created, modified, attributes,
// size (integers) and data, a list [0, chunk, ...] whose chunks (byte
// strings, or an integer standing for one byte) add up to the size; a chunk
// shorter than 250 bytes is the last. The one reader of every folder's
// records, so that each folder's are held to the same rules. The token
// reader is not owned and must outlive this one.
class folder_reader {
 public:
  // The largest record data (1,704,359 bytes met).
  static constexpr int64_t kMaxRecordSize = int64_t{256} << 20;
  // An end that never comes.
  static constexpr uint64_t kNoEnd = UINT64_MAX;

  // `folder` names the folder in reports; the list must end by the inflated
  // offset `must_end_by`.
  folder_reader(token_reader& tokens, std::u16string folder, uint64_t must_end_by = kNoEnd);

  // Moves to the next record, skipping what was not read of the current one's
  // data, and sets `head`; on the first call reads the list's head [0. False
  // when the record list has ended (its close read). Raises a dump_defect on
  // a defect and `fault` when the file cannot be read.
  bool next_record(record_head& head);
  // The next chunk of the current record's data, valid until the next call;
  // false after the last one.
  bool next_chunk(std::span<const uint8_t>& chunk);

 private:
  enum class place { before_list, between_records, in_data, ended };

  // The next event, which must be there (within a list the stream cannot end
  // without a defect), by the offset the folder must end by.
  token_event next_event();
  void open_record_list();
  // The fields of a record whose open event was just read, up to its size.
  void read_head(record_head& head);
  // The sixth field's mark and the head of its list [0, of `size` bytes.
  void open_data(int64_t size);
  // The next event as the value of a field: any value.
  const token& field_value(const char16_t* field);
  int64_t integer_field(const char16_t* field);
  // The next event as a field's presence mark: the integer 1.
  void present_mark();
  [[noreturn]] void fail(folder_defect defect) const;
  [[noreturn]] void fail_with(folder_defect defect, std::u16string_view name, std::u16string_view value) const;
  // Fails on a field whose value is not of its kind.
  [[noreturn]] void bad_field(const char16_t* field) const;

  token_reader& tokens_;
  std::u16string folder_;
  uint64_t must_end_by_;
  place place_ = place::before_list;
  int64_t size_ = 0;          // of the current record's data
  int64_t gathered_ = 0;      // data bytes of it yielded so far
  bool short_chunk_ = false;  // the last chunk yielded was shorter than a full one
  uint8_t byte_chunk_ = 0;    // a chunk written as an integer
};

}  // namespace idscout
