#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dump/config_walker.h"
#include "platform/failure.h"
#include "platform/stream.h"

namespace idscout {

// How a lookup in the Config folder ended.
enum class lookup_status {
  found,      // the record is at hand
  not_found,  // the folder holds no record of that name
  failed,     // a defect of the dump keeps it from being known
};

// The answer to a lookup of a record by name.
struct record_lookup {
  lookup_status status = lookup_status::not_found;
  // When found: owned by the folder and valid as long as it lives.
  const folder_record* record = nullptr;
  // The defect of the dump this lookup was the first to meet, when it was
  // (one at most): each defect is given out once, however many lookups fail
  // on it.
  failures met;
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

  // `file` is the dump; it is not owned and must outlive the folder.
  explicit config_folder(stream& file);
  ~config_folder();
  config_folder(const config_folder&) = delete;
  config_folder& operator=(const config_folder&) = delete;

  // Reads and checks the header; fails when the file is not a dump or its
  // layout is not one known (parameter Версия). Raises `fault` when the file
  // cannot be read.
  outcome open();
  // The header's layout digit, '3' or '2', once open has succeeded; 0 before.
  char layout() const { return layout_; }

  // The first record named `name`, ignoring case. Every lookup that needs the
  // stream past a defect of the dump fails; the first to meet it gives it
  // back (record_lookup::met). Raises `fault` when the file cannot be read.
  record_lookup find(std::u16string_view name);

  // Has `reader` called with the token reader when the first walk has passed
  // the folder's end, so that what follows the folder is read in the same
  // pass, without inflating the stream again. The reader must not raise a
  // dump_defect (it keeps its own defects); `fault` passes to the caller of find.
  void read_on_after_folder(std::function<void(token_reader&)> reader) { read_on_ = std::move(reader); }

  // Bytes of the file read so far, header included, and walks over the
  // folder begun.
  uint64_t bytes_read() const { return bytes_read_; }
  int passes() const { return passes_; }

 private:
  class name_filter;
  class head_probe;
  enum class walk_end { complete, found, failed };
  // A walk over the folder: the first (keeping as described above) or one
  // for a name alone, which ends at its first record.
  enum class walk_pass { first, for_name };
  // What a walk does with a record it meets.
  enum class record_use { pass_over, keep, probe };

  // find without giving out the defect met.
  record_lookup look_up(std::u16string_view name);
  walk_end walk(std::u16string_view name, walk_pass pass);
  record_use use_of(const record_head& head, std::u16string_view name, walk_pass pass);
  // The current record's data, read from `walker`; null when it was probed
  // and is no candidate (the rest of its data is left to the walker).
  std::unique_ptr<folder_record> gather(config_walker& walker, const record_head& head, record_use use);
  const folder_record* kept(std::u16string_view name) const;
  // Keeps `defect` to be given out by the lookup, unless one was met before.
  void met(failure defect);

  stream& file_;
  char layout_ = 0;
  std::vector<std::unique_ptr<folder_record>> kept_;
  size_t candidates_ = 0;
  std::unique_ptr<name_filter> seen_;
  std::unique_ptr<head_probe> probe_;
  enum class first_pass { not_begun, complete, failed } first_pass_ = first_pass::not_begun;
  bool defect_met_ = false;
  failures pending_;  // the defect met, until a lookup gives it out
  std::function<void(token_reader&)> read_on_;
  uint64_t bytes_read_ = 0;
  int passes_ = 0;
};

}  // namespace idscout
