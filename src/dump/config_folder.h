#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dump/config_walker.h"
#include "platform/memory_budget.h"
#include "platform/stream.h"

namespace idscout {

class MessageRegistrator;
class dump_fault;

// A record of a dump's Config folder kept by config_folder: its head and its
// data, the stored bytes (a raw deflate stream as a rule, as in a database's
// BINARYDATA).
struct folder_record {
  record_head head;
  std::vector<uint8_t> data;
  memory_reservation held;  // the memory budget's bytes for `data`
};

// How a lookup in the Config folder ended.
enum class record_status {
  found,      // the record is at hand
  not_found,  // the folder holds no record of that name; nothing was reported
  failed,     // a defect of the dump was reported
};

struct record_lookup {
  record_status status = record_status::not_found;
  // When found: owned by the folder and valid as long as it lives.
  const folder_record* record = nullptr;
};

// The Config folder of an infobase dump, asked as a database's CONFIG table is
// asked when a configuration is identified: "the record named X", names
// compared ignoring case, the first record of a name winning. The dump is
// read forward, once as a rule and never past the folder's end.
//
// The first lookup walks the whole folder and keeps, of the records it meets,
// the first named "version", "root" or "metadata", the first named as looked
// up, and the first kMaxCandidates named by a bare GUID whose content begins
// (its first kCandidateHead inflated bytes) with the configuration class's
// GUID, as the main metadata record does at [0,3,0]. The names of all the
// records met go into a filter of fixed size. Names sort GUIDs before "root"
// in most dumps, so the main metadata record comes before the "root" that
// names it: a candidate answers that lookup without a second pass. A later
// lookup of a name not kept answers not_found at once when the filter tells
// that no record of that name was met, and otherwise walks the folder again
// from the start for that name alone. Memory is the records kept plus fixed
// buffers (a piece of the file, the inflated window, zlib's state, the
// filter), never proportional to the dump.
class config_folder {
 public:
  // Candidates for the main metadata record kept at most.
  static constexpr size_t kMaxCandidates = 4;
  // Inflated bytes of a bare-GUID record looked at for the class GUID (met at
  // offset 52 in real dumps).
  static constexpr size_t kCandidateHead = 1024;

  // `file` is the dump and `path` names it in reports, which go to
  // `registrator`. Neither the file nor the registrator is owned: both must
  // outlive the folder.
  config_folder(stream& file, std::u16string path, MessageRegistrator& registrator);
  ~config_folder();
  config_folder(const config_folder&) = delete;
  config_folder& operator=(const config_folder&) = delete;

  // Reads and checks the header; false after the report (the file is not a
  // dump, or its layout is not one known). Raises `fault` when the file
  // cannot be read.
  bool open();
  // The header's layout digit, '3' or '2', once open has succeeded; 0 before.
  char layout() const { return layout_; }

  // The first record named `name`, ignoring case. A defect of the dump is
  // reported once, however many lookups meet it; every lookup that needs the
  // stream past it fails. Raises `fault` when the file cannot be read.
  record_lookup find(std::u16string_view name);

  // Has `reader` called with the token reader when the first walk has passed
  // the folder's end, so that what follows the folder is read in the same
  // pass, without inflating the stream again. The reader must not raise
  // dump_fault (it keeps its own defects); `fault` passes to the caller of find.
  void read_on_after_folder(std::function<void(token_reader&)> reader) { read_on_ = std::move(reader); }

  // Bytes of the file read so far, header included, and walks over the
  // folder begun.
  uint64_t bytes_read() const { return bytes_read_; }
  int passes() const { return passes_; }

 private:
  class name_filter;
  class head_probe;
  enum class walk_end { complete, found, failed };

  // Walks the folder from the start: the first pass (keeping as described
  // above) or a pass for `name` alone, which ends at its first record.
  walk_end walk(std::u16string_view name, bool first_pass);
  const folder_record* kept(std::u16string_view name) const;
  void report(const dump_fault& defect);

  stream& file_;
  std::u16string path_;
  MessageRegistrator* registrator_;
  char layout_ = 0;
  std::vector<std::unique_ptr<folder_record>> kept_;
  size_t candidates_ = 0;
  std::unique_ptr<name_filter> seen_;
  std::unique_ptr<head_probe> probe_;
  enum class first_pass { not_begun, complete, failed } first_pass_ = first_pass::not_begun;
  bool reported_ = false;
  std::function<void(token_reader&)> read_on_;
  uint64_t bytes_read_ = 0;
  int passes_ = 0;
};

}  // namespace idscout
