#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dump/token_reader.h"
#include "platform/stream.h"

namespace idscout {

// The fields of a record of a dump's Config folder but its data: a row of the
// CONFIG table.
struct record_head {
  std::u16string name;
  int64_t created = 0;   // 1/10000-second ticks since 0001-01-01 00:00:00, or 0
  int64_t modified = 0;  // likewise
  int64_t attributes = 0;
  int64_t size = 0;       // bytes of the data
  uint64_t position = 0;  // of the record's first token in the inflated stream
};

// Walks a dump's token stream to the folder item ["Folder", "Config", [0,
// record, ...]] and yields its records one by one, each as its head and then
// its data chunk by chunk, and reads nothing after the folder's record list
// has ended. A record is a list of six present fields (1, value): name (8-bit
// or UTF-16 text), created, modified, attributes, size (integers) and data,
// a list [0, chunk, ...] whose chunks (byte strings, or an integer standing
// for one byte) add up to the size; a chunk shorter than 250 bytes is the
// last. The top-level items before the folder
// are read and checked but not kept. The file is not owned and must outlive
// the walker.
class config_walker {
 public:
  // The largest record data (1,704,359 bytes met).
  static constexpr int64_t kMaxRecordSize = int64_t{256} << 20;
  // The inflated offset by which the folder must have begun (it begins after
  // three small items, about 100 bytes in, in real dumps).
  static constexpr uint64_t kMaxFolderStart = uint64_t{1} << 20;
  // The inflated offset by which the folder must have ended (whole inflated
  // streams of up to 3,892,846 bytes met).
  static constexpr uint64_t kMaxFolderEnd = uint64_t{4} << 30;

  // The deflate stream starts at `offset` of `file` (after the header).
  config_walker(stream& file, int64_t offset);

  // Moves to the next record, skipping what was not read of the current one's
  // data, and sets `head`; on the first call reads up to the folder. False
  // when the folder's record list has ended. Raises dump_fault on a defect
  // (no folder at all included, with kNoPosition) and `fault` when the file
  // cannot be read.
  bool next_record(record_head& head);
  // The next chunk of the current record's data, valid until the next call;
  // false after the last one.
  bool next_chunk(std::span<const uint8_t>& chunk);

  // The token reader, for a reader of what follows the folder: once
  // next_record has returned false it stands after the folder's record list,
  // inside the folder's item.
  token_reader& tokens() { return tokens_; }

  // Bytes of the file read so far, and the inflated offset reached.
  uint64_t bytes_read() const { return tokens_.bytes_read(); }
  uint64_t position() const { return tokens_.position(); }

 private:
  enum class place { before_folder, between_records, in_data, ended };

  // The next event, which must be there: within a list the stream cannot end
  // without a defect, and the folder must end by kMaxFolderEnd.
  token_event next_event();
  void find_folder();
  // The next event as the value of a field: an integer, or a text when `text`.
  const token& field_value(const char16_t* field);
  int64_t integer_field(const char16_t* field);
  // The next event as a field's presence mark: the integer 1.
  void present_mark();
  [[noreturn]] void fail(const std::u16string& text) const;
  // Reports a field whose value is not of its kind.
  [[noreturn]] void bad_field(const char16_t* field) const;

  token_reader tokens_;
  place place_ = place::before_folder;
  int64_t size_ = 0;       // of the current record's data
  int64_t gathered_ = 0;   // data bytes of it yielded so far
  bool short_chunk_ = false;  // the last chunk yielded was shorter than a full one
  uint8_t byte_chunk_ = 0;  // a chunk written as an integer
};

}  // namespace idscout
