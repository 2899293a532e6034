#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "dump/folder_reader.h"
#include "dump/token_reader.h"
#include "platform/stream.h"

namespace idscout {

// Walks a dump's token stream to the folder item ["Folder", "Config", [0,
// record, ...]] and yields its records one by one as a folder_reader does,
// and reads nothing after the folder's record list has ended. The top-level
// items before the folder are read and checked but not kept. The file is not
// owned and must outlive the walker.
class config_walker {
 public:
  // The inflated offset by which the folder must have begun (it begins after
  // three small items, about 100 bytes in, in real dumps).
  static constexpr uint64_t kMaxFolderStart = uint64_t{1} << 20;
  // The inflated offset by which the folder must have ended (whole inflated
  // streams of up to 3,892,846 bytes met).
  static constexpr uint64_t kMaxFolderEnd = uint64_t{4} << 30;

  // The deflate stream starts at `offset` of `file` (after the header).
  config_walker(stream& file, int64_t offset);
  ~config_walker();

  // Moves to the next record, as folder_reader::next_record does; on the
  // first call reads up to the folder. False when the folder's record list
  // has ended, or when the stream has ended without a Config folder
  // (folder_missing()). Raises a dump_defect on a defect and `fault` when the
  // file cannot be read.
  bool next_record(record_head& head);
  // The next chunk of the current record's data, valid until the next call;
  // false after the last one.
  bool next_chunk(std::span<const uint8_t>& chunk);

  // Whether the stream ended, whole, before any Config folder.
  bool folder_missing() const { return missing_; }

  // The token reader, for a reader of what follows the folder: once
  // next_record has returned false it stands after the folder's record list,
  // inside the folder's item.
  token_reader& tokens() { return tokens_; }

  // Bytes of the file read so far, and the inflated offset reached.
  uint64_t bytes_read() const { return tokens_.bytes_read(); }
  uint64_t position() const { return tokens_.position(); }

 private:
  // Reads top-level items up to the folder's name; false when the stream
  // ends first.
  bool find_folder();
  // Reads the rest of a top-level item, as far as the folder may begin.
  void pass_over_item();
  [[noreturn]] void fail(const char16_t* text) const;

  token_reader tokens_;
  std::unique_ptr<folder_reader> folder_;  // once the folder is found
  bool missing_ = false;
};

}  // namespace idscout
